// Drawing a plot with legacy OpenGL into the caller's current context (y upward). Built where
// OpenGL is available (CARVEX_PLOT_GL).
#ifdef CARVEX_PLOT_GL

#include <algorithm>

#include <boost/bind/bind.hpp>

#include "ogl_text.h"
#include "plot_control.h"

namespace OrvaneWidgets {

namespace {

typedef ci::rendering::OGLText<wchar_t> Font;

// Alpha is dropped: glColor3f sets an opaque colour, so an entry left at the parser's default (0,
// 0, 0, 0) is drawn in solid black.
void color(const ci::math::vec4<float>& c) { glColor3f(c.x(), c.y(), c.z()); }

void drawText(const Font& font, const wxString& text, int x, int y, double scale) {
    const std::wstring wide = text.ToStdWstring();
    font.draw(wide.c_str(), static_cast<float>(x), static_cast<float>(y),
              static_cast<float>(scale));
}

}  // namespace

void PlotDescriptorGUIControl::getTextExtentGL(boost::shared_ptr<Font> font, const wxString& text,
                                               int& width, int& height, double scale) {
    width = 0;
    height = 0;
    if (!font)
        return;
    const float base = 1.5f * font->getSize();
    float lineWidth = 0, maxWidth = 0, lineHeight = base, total = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const int code = static_cast<int>(static_cast<wxUniChar>(*it).GetValue());
        if (code == 10) {
            total += lineHeight;
            maxWidth = std::max(maxWidth, lineWidth);
            lineWidth = 0;
            lineHeight = base;
            continue;
        }
        const Font::Glyph* g = font->getGlyph(code);
        // A character without a glyph adds neither width nor height.
        if (!g)
            continue;
        lineWidth += g->advance;
        lineHeight = std::max(lineHeight, g->height);
    }
    // The last line has no newline to close it, so it is added here; text that ends in a newline
    // therefore counts one more, empty line.
    total += lineHeight;
    maxWidth = std::max(maxWidth, lineWidth);
    // Scaling waits until the sums are complete, so the fraction is cut off once and not per
    // glyph.
    width = static_cast<int>(maxWidth * scale);
    height = static_cast<int>(total * scale);
}

// Paints from back to front: axes, lines, markers and the cursor line come first without a
// texture, then all text goes on top in one textured batch. Without an input or a font nothing is
// drawn, not even the lines.
void PlotDescriptorGUIControl::renderGL(const wxRect& R, PlotInputPtr input, PlotUnitsPtr units,
                                        boost::shared_ptr<Font> font, double cursorX,
                                        PlotPrecomputationPtr given, double s) {
    if (!input || !font)
        return;
    // P may refer to this object, so it has to live until the last drawing call below.
    PlotDescriptorGUIControlPrecomputation fresh;
    const PlotDescriptorGUIControlPrecomputation& P =
        layoutGL(R, input, units, font, given, s, fresh);
    drawZeroAxesGL(*input, P);
    drawLinesGL(*input, P);
    drawMarkersGL(R, *input, P, s);
    // The cursor line, when it falls inside the plot area.
    const wxRect& plot = P.m_plotRect;
    const int X = toPixel(toScreenX(cursorX, plot, P.m_offset.x(), P.m_scale.x()));
    // Both borders are excluded: with plot.x 10 and a width of 100, the cursor shows for X from 12
    // to 107. The same flag decides on the line and on its values, so they appear together.
    const bool cursor = plot.x + 1 < X && X < plot.x + plot.width - 2;
    if (cursor)
        drawCursorGL(P, X);

    // OpenGL rejects enabling, binding and similar state changes between glBegin and glEnd, so
    // blending and the font texture are set up before the batch. The text methods called inside it
    // may only issue per-vertex calls such as glColor and glVertex.
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->getTexture());
    glBegin(GL_QUADS);
    drawTextsGL(R, *input, units, font, P, s);
    if (cursor)
        drawCursorValuesGL(input, units, *font, P, X, cursorX, s);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// Returns a reference either to the caller's stored layout or to fresh, so both must outlive the
// use of the result.
const PlotDescriptorGUIControlPrecomputation& PlotDescriptorGUIControl::layoutGL(
    const wxRect& R, PlotInputPtr input, PlotUnitsPtr units, boost::shared_ptr<Font> font,
    PlotPrecomputationPtr given, double s, PlotDescriptorGUIControlPrecomputation& fresh) {
    // A layout computed before at scale 1 serves again.
    if (given && s == 1.0 && given->m_computed)
        return *given;
    using namespace boost::placeholders;
    // The layout measures text through a callback taking text, width and height; the font and the
    // scale are bound in, so its measurements come at the same scale as the drawing.
    precompute(input, units, R,
               boost::bind(&PlotDescriptorGUIControl::getTextExtentGL, font, _1, _2, _3, s),
               true, fresh, s);
    if (given)
        *given = fresh;
    return fresh;
}

void PlotDescriptorGUIControl::drawZeroAxesGL(const PlotDescriptorGUIControlInput& input,
                                              const PlotDescriptorGUIControlPrecomputation& P) {
    const wxRect& plot = P.m_plotRect;
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    // Without data zeroAxes is not consulted, and the empty glBegin/glEnd pair draws nothing.
    if (hasData(input)) {
        const wxPoint zero = zeroAxes(P, true);
        // Each axis is tested on its own, so one may show while the other lies outside. Both ends
        // count as inside: with plot.y 10 and a height of 100, rows 10 to 109 pass.
        if (plot.y <= zero.y && zero.y <= plot.y + plot.height - 1) {
            glVertex2i(plot.x, zero.y);
            glVertex2i(plot.x + plot.width, zero.y);
        }
        if (plot.x <= zero.x && zero.x <= plot.x + plot.width - 1) {
            glVertex2i(zero.x, plot.y + 1);
            glVertex2i(zero.x, plot.y + plot.height - 2);
        }
    }
    glEnd();
}

void PlotDescriptorGUIControl::drawLinesGL(const PlotDescriptorGUIControlInput& input,
                                           const PlotDescriptorGUIControlPrecomputation& P) {
    // Reference lines and curves from the layout's arrays.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The point and colour vectors are handed to OpenGL as raw arrays with stride 0, which holds
    // only if their elements have no padding and the expected component size.
    static_assert(sizeof(wxPoint) == 2 * sizeof(GLint), "wxPoint must be two packed ints");
    static_assert(sizeof(ci::math::vec4<float>) == 4 * sizeof(GLfloat),
                  "vec4<float> must be four packed floats");
    if (!input.m_axisLegends.empty() && !P.m_axisLegendPoints.empty()) {
        // GL_LINES takes the vertices in pairs, points 2i and 2i + 1 for axis legend i. The count
        // comes from the points alone, so the colour array needs one entry per point.
        glVertexPointer(2, GL_INT, 0, P.m_axisLegendPoints.data());
        glColorPointer(4, GL_FLOAT, 0, P.m_axisLegendColors.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(P.m_axisLegendPoints.size()));
    }
    // While the colour array is enabled it overrides glColor; it must be off before the curves,
    // which have one colour each.
    glDisableClientState(GL_COLOR_ARRAY);
    for (size_t i = 0; i < input.m_curves.size() && i < P.m_curvePoints.size(); ++i) {
        const std::vector<wxPoint>& points = P.m_curvePoints[i];
        if (points.empty())
            continue;
        color(input.m_curves[i].m_color);
        // OpenGL keeps only the pointer and reads the points during glDrawArrays, so the layout
        // must not change in between.
        glVertexPointer(2, GL_INT, 0, points.data());
        glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(points.size()));
    }
}

void PlotDescriptorGUIControl::drawMarkersGL(const wxRect& R,
                                             const PlotDescriptorGUIControlInput& input,
                                             const PlotDescriptorGUIControlPrecomputation& P,
                                             double s) {
    // Value markers, then the legend squares.
    glPointSize(2);
    glBegin(GL_POINTS);
    for (size_t i = 0; i < input.m_values.size() && i < P.m_valuePositions.size(); ++i) {
        color(input.m_values[i].m_color);
        glVertex2i(P.m_valuePositions[i].x, P.m_valuePositions[i].y);
    }
    glEnd();
    const int f = fontPixels(input, s);
    // A point size of 0 is an OpenGL error, hence the minimum of 1. The size is set outside
    // glBegin, where it would be rejected.
    glPointSize(static_cast<GLfloat>(std::max(f, 1)));
    glBegin(GL_POINTS);
    // Rows from the legend's top down; none below the drawing rectangle.
    for (size_t i = 0; i < input.m_legends.size(); ++i) {
        // Rows are computed in long long and narrowed to int only after the check against R.y, so
        // a long legend ends the loop before its rows run far below the rectangle.
        const long long y = legendRowY(P, f, i, true);
        if (y < R.y)
            break;
        color(input.m_legends[i].m_color);
        // With f = 16 the square's centre is 24 right of the legend's edge, so it spans 16 to 32,
        // and the text starts at 3 * f = 48.
        glVertex2i(P.m_legendRect.x + 3 * (f / 2), static_cast<int>(y));
    }
    glEnd();
    glPointSize(1);
}

void PlotDescriptorGUIControl::drawCursorGL(const PlotDescriptorGUIControlPrecomputation& P,
                                            int X) {
    const wxRect& plot = P.m_plotRect;
    glColor3f(0, 0, 0);
    glLineWidth(2);
    glBegin(GL_LINES);
    glVertex2i(X, plot.y);
    glVertex2i(X, plot.y + plot.height - 1);
    glEnd();
    // Line width is context state; back at 1, later lines do not inherit the cursor's thickness.
    glLineWidth(1);
}

// Must run inside the caller's open GL_QUADS batch with the font texture bound. Colours may change
// between texts because glColor is allowed there.
void PlotDescriptorGUIControl::drawTextsGL(const wxRect& R,
                                           const PlotDescriptorGUIControlInput& input,
                                           PlotUnitsPtr units, boost::shared_ptr<Font> font,
                                           const PlotDescriptorGUIControlPrecomputation& P,
                                           double s) {
    if (!input.m_title.empty()) {
        int tw = 0, th = 0;
        // Measured at scale 1 and multiplied afterwards: a width of 101 at scale 0.5 passes 50 to
        // titleX.
        getTextExtentGL(font, input.m_title, tw, th, 1.0);
        glColor3f(0, 0, 0);
        drawText(*font, input.m_title, titleX(P, static_cast<int>(tw * s)), P.m_titleY, s);
    }
    for (size_t i = 0; i < input.m_axisLegends.size() && i < P.m_axisLegendLabelVisible.size();
         ++i) {
        if (!P.m_axisLegendLabelVisible[i])
            continue;
        color(input.m_axisLegends[i].m_color);
        // The label is built anew from the units manager and starts at the x of the line's first
        // point, index 2i; a visible flag thus requires that point and a label y in the layout.
        drawText(*font, input.m_axisLegends[i].getValue(units), P.m_axisLegendPoints[2 * i].x,
                 P.m_axisLegendLabelY[i], s);
    }
    for (size_t i = 0; i < input.m_values.size() && i < P.m_valueLabelVisible.size(); ++i) {
        if (!P.m_valueLabelVisible[i])
            continue;
        color(input.m_values[i].m_color);
        // Unlike the axis labels, these texts were prepared with the layout, so a change of units
        // shows only after a new layout.
        drawText(*font, P.m_valueLabels[i], P.m_valuePositions[i].x, P.m_valuePositions[i].y, s);
    }
    // Each legend text beside its square, its foot a font height above the square's centre.
    const int f = fontPixels(input, s);
    for (size_t i = 0; i < input.m_legends.size(); ++i) {
        const long long y = legendRowY(P, f, i, true) + 2 * (f / 2);
        if (y < R.y)
            break;
        color(input.m_legends[i].m_color);
        drawText(*font, input.m_legends[i].m_value, P.m_legendRect.x + 3 * f, static_cast<int>(y),
                 s);
    }
}

void PlotDescriptorGUIControl::drawCursorValuesGL(PlotInputPtr input, PlotUnitsPtr units,
                                                  const Font& font,
                                                  const PlotDescriptorGUIControlPrecomputation& P,
                                                  int X, double cursorX, double s) {
    std::vector<ci::math::vec2<float>> world, screen;
    // Fills two lists with matching indices: world[i] supplies the number to print and screen[i]
    // the place to print it.
    sample(input, static_cast<float>(X), static_cast<float>(cursorX), P.m_plotRect, P.m_offset,
           P.m_scale, world, screen, true);
    glColor3f(0, 0, 0);
    for (size_t i = 0; i < screen.size(); ++i)
        drawText(font, hoverText(world[i].y(), input->m_unit, units), toPixel(screen[i].x()),
                 toPixel(screen[i].y()) + hoverTextGap(*input), s);
}

}  // namespace OrvaneWidgets

#endif
