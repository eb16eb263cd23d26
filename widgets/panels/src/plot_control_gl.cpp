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
        if (!g)
            continue;
        lineWidth += g->advance;
        lineHeight = std::max(lineHeight, g->height);
    }
    total += lineHeight;
    maxWidth = std::max(maxWidth, lineWidth);
    width = static_cast<int>(maxWidth * scale);
    height = static_cast<int>(total * scale);
}

void PlotDescriptorGUIControl::renderGL(const wxRect& R, PlotInputPtr input, PlotUnitsPtr units,
                                        boost::shared_ptr<Font> font, double cursorX,
                                        PlotPrecomputationPtr given, double s) {
    if (!input || !font)
        return;
    const int f = fontPixels(*input, s);
    const int h = f / 2;

    PlotDescriptorGUIControlPrecomputation fresh;
    const PlotDescriptorGUIControlPrecomputation* P = &fresh;
    if (given && s == 1.0 && given->m_computed) {
        P = given.get();
    } else {
        using namespace boost::placeholders;
        precompute(input, units, R,
                   boost::bind(&PlotDescriptorGUIControl::getTextExtentGL, font, _1, _2, _3, s),
                   true, fresh, s);
        if (given)
            *given = fresh;
    }
    const wxRect& plot = P->m_plotRect;
    const wxRect& legend = P->m_legendRect;
    const double ox = P->m_offset.x(), oy = P->m_offset.y();
    const double sx = P->m_scale.x(), sy = P->m_scale.y();
    const bool data = hasData(*input);

    // Zero axes.
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    if (data) {
        const int Y0 = toPixel(toScreenY(0, plot, oy, sy, true));
        if (plot.y <= Y0 && Y0 <= plot.y + plot.height - 1) {
            glVertex2i(plot.x, Y0);
            glVertex2i(plot.x + plot.width, Y0);
        }
        const int X0 = toPixel(toScreenX(0, plot, ox, sx));
        if (plot.x <= X0 && X0 <= plot.x + plot.width - 1) {
            glVertex2i(X0, plot.y + 1);
            glVertex2i(X0, plot.y + plot.height - 2);
        }
    }
    glEnd();

    // Reference lines and curves from the layout's arrays.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    static_assert(sizeof(wxPoint) == 2 * sizeof(GLint), "wxPoint must be two packed ints");
    static_assert(sizeof(ci::math::vec4<float>) == 4 * sizeof(GLfloat),
                  "vec4<float> must be four packed floats");
    if (!input->m_axisLegends.empty() && !P->m_axisLegendPoints.empty()) {
        glVertexPointer(2, GL_INT, 0, P->m_axisLegendPoints.data());
        glColorPointer(4, GL_FLOAT, 0, P->m_axisLegendColors.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(P->m_axisLegendPoints.size()));
    }
    glDisableClientState(GL_COLOR_ARRAY);
    for (size_t i = 0; i < input->m_curves.size() && i < P->m_curvePoints.size(); ++i) {
        const std::vector<wxPoint>& points = P->m_curvePoints[i];
        if (points.empty())
            continue;
        color(input->m_curves[i].m_color);
        glVertexPointer(2, GL_INT, 0, points.data());
        glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(points.size()));
    }

    // Value markers and legend squares.
    glPointSize(2);
    glBegin(GL_POINTS);
    for (size_t i = 0; i < input->m_values.size() && i < P->m_valuePositions.size(); ++i) {
        color(input->m_values[i].m_color);
        glVertex2i(P->m_valuePositions[i].x, P->m_valuePositions[i].y);
    }
    glEnd();
    const int r = 3 * h;
    glPointSize(static_cast<GLfloat>(std::max(f, 1)));
    glBegin(GL_POINTS);
    // Rows from the legend's top down; none below the drawing rectangle.
    for (size_t i = 0; i < input->m_legends.size(); ++i) {
        const long long y = legend.y + legend.height - r - static_cast<long long>(i) * r;
        if (y < R.y)
            break;
        color(input->m_legends[i].m_color);
        glVertex2i(legend.x + r, static_cast<int>(y));
    }
    glEnd();
    glPointSize(1);

    // Cursor line.
    const int X = toPixel(toScreenX(cursorX, plot, ox, sx));
    const bool cursor = plot.x + 1 < X && X < plot.x + plot.width - 2;
    if (cursor) {
        glColor3f(0, 0, 0);
        glLineWidth(2);
        glBegin(GL_LINES);
        glVertex2i(X, plot.y);
        glVertex2i(X, plot.y + plot.height - 1);
        glEnd();
        glLineWidth(1);
    }

    // Texts.
    std::vector<ci::math::vec2<float>> world, screen;
    if (cursor)
        sample(input, static_cast<float>(X), static_cast<float>(cursorX), plot, P->m_offset,
               P->m_scale, world, screen, true);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->getTexture());
    glBegin(GL_QUADS);
    if (!input->m_title.empty()) {
        int tw = 0, th = 0;
        getTextExtentGL(font, input->m_title, tw, th, 1.0);
        glColor3f(0, 0, 0);
        drawText(*font, input->m_title,
                 P->m_fullRect.x + P->m_fullRect.width / 2 - static_cast<int>(tw * s) / 2,
                 P->m_titleY, s);
    }
    for (size_t i = 0; i < input->m_axisLegends.size() && i < P->m_axisLegendLabelVisible.size();
         ++i) {
        if (!P->m_axisLegendLabelVisible[i])
            continue;
        color(input->m_axisLegends[i].m_color);
        drawText(*font, input->m_axisLegends[i].getValue(units), P->m_axisLegendPoints[2 * i].x,
                 P->m_axisLegendLabelY[i], s);
    }
    for (size_t i = 0; i < input->m_values.size() && i < P->m_valueLabelVisible.size(); ++i) {
        if (!P->m_valueLabelVisible[i])
            continue;
        color(input->m_values[i].m_color);
        drawText(*font, P->m_valueLabels[i], P->m_valuePositions[i].x, P->m_valuePositions[i].y,
                 s);
    }
    for (size_t i = 0; i < input->m_legends.size(); ++i) {
        const long long y = legend.y + legend.height - h - static_cast<long long>(i) * 3 * h;
        if (y < R.y)
            break;
        color(input->m_legends[i].m_color);
        drawText(*font, input->m_legends[i].m_value, legend.x + 3 * f, static_cast<int>(y), s);
    }
    if (cursor) {
        glColor3f(0, 0, 0);
        for (size_t i = 0; i < screen.size(); ++i)
            drawText(*font, hoverText(world[i].y(), input->m_unit, units),
                     toPixel(screen[i].x()),
                     toPixel(screen[i].y()) + 3 * (fontPixels(*input, 1.0) / 2), s);
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace OrvaneWidgets

#endif
