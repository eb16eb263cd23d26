// The plot's OpenGL path, drawn by Mesa on the virtual display into a GL canvas and read back
// pixel by pixel; the text font's quads are read back through GL's feedback mode.
#ifdef CARVEX_PLOT_GL

#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <wx/font.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <ci/any_map.h>

#include "ogl_text.h"
#include "plot_control.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

typedef std::vector<boost::any> List;
typedef PlotDescriptorGUIControl C;
typedef ci::rendering::OGLText<wchar_t> Font;

List pt(double x, double y) { return List{x, y}; }

PlotInputPtr glPlot() {
    return PlotInputPtr(new PlotDescriptorGUIControlInput(any_map{
        {"font_height", 16},
        {"title", std::string("Response")},
        {"legends", List{any_map{{"value", std::string("measured")}, {"color", std::string("red")}},
                         any_map{{"value", std::string("model")}, {"color", std::string("green")}}}},
        {"axis_legends", List{any_map{{"value", std::string("left")}, {"axis_value", -0.5},
                                      {"color", std::string("red")}},
                              any_map{{"value", std::string("right")}, {"axis_value", 0.5},
                                      {"color", std::string("green")}}}},
        {"curves", List{any_map{{"points", List{pt(-1, -1), pt(1, 1)}},
                                {"color", std::string("blue")}}}}}));
}

struct Rgb {
    int r, g, b;
};

class PlotGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0, 0};
        if (!wxGLCanvas::IsDisplaySupported(attributes))
            GTEST_SKIP() << "the display offers no OpenGL visual";
        m_host.get()->SetClientSize(620, 320);
        wxPanel* panel = new wxPanel(m_host.get());
        m_canvas = new wxGLCanvas(panel, -1, attributes, wxPoint(0, 0), wxSize(600, 300));
        pump();
        for (int i = 0; i < 50 && !m_canvas->IsShownOnScreen(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        m_context.reset(new wxGLContext(m_canvas));
        ASSERT_TRUE(m_context->IsOK());
        ASSERT_TRUE(m_canvas->SetCurrent(*m_context));
        // Draw off screen, into a frame buffer of our own, so that what is read back does not
        // depend on the window being mapped.
        glGenFramebuffers(1, &m_framebuffer);
        glGenRenderbuffers(1, &m_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 600, 300);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  m_renderbuffer);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, 600, 300);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 600, 0, 300, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        m_font = Font::create(wxFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                     wxFONTWEIGHT_NORMAL),
                              32, 126);
        ASSERT_TRUE(m_font);
    }
    void TearDown() override {
        if (m_context) {
            m_font.reset();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &m_framebuffer);
            glDeleteRenderbuffers(1, &m_renderbuffer);
        }
        m_context.reset();
    }

    // Clears to white, draws and reads the frame buffer (bottom row first).
    std::vector<unsigned char> draw(const wxRect& rect, double cursorX,
                                    PlotPrecomputationPtr given, double scale = 1.0) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        C::renderGL(rect, glPlot(), PlotUnitsPtr(), m_font, cursorX, given, scale);
        glFinish();
        std::vector<unsigned char> pixels(600 * 300 * 3);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 600, 300, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static Rgb at(const std::vector<unsigned char>& p, int x, int y) {
        const unsigned char* q = &p[(static_cast<size_t>(y) * 600 + x) * 3];
        return Rgb{q[0], q[1], q[2]};
    }
    template <typename Test>
    static bool near(const std::vector<unsigned char>& p, int x, int y, Test test) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test(at(p, x + dx, y + dy)))
                    return true;
        return false;
    }
    static void save(const std::vector<unsigned char>& p, const char* file) {
        wxImage image(600, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 600; ++x) {
                const Rgb c = at(p, x, y);
                image.SetRGB(x, 299 - y, c.r, c.g, c.b);
            }
        image.SaveFile(file, wxBITMAP_TYPE_PNG);
    }

    HostFrame m_host;
    wxGLCanvas* m_canvas = nullptr;
    std::unique_ptr<wxGLContext> m_context;
    boost::shared_ptr<Font> m_font;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffer = 0;
};

bool black(const Rgb& c) { return c.r < 60 && c.g < 60 && c.b < 60; }
bool blue(const Rgb& c) { return c.b > 200 && c.r < 60 && c.g < 60; }
bool red(const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool green(const Rgb& c) { return c.g > 200 && c.r < 60 && c.b < 60; }
bool white(const Rgb& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

}  // namespace

TEST_F(PlotGLTest, DrawsAxesCurvesReferenceLinesLegendAndTexts) {
    PlotPrecomputationPtr layout(new PlotDescriptorGUIControlPrecomputation());
    const std::vector<unsigned char> p = draw(wxRect(0, 0, 600, 300), 0.5, layout);
    save(p, "plot_gl.png");
    ASSERT_TRUE(layout->m_computed);
    // Upward layout: plot (15, 111, 570, 142), legend (0, 1, 600, 96), title at the top edge.
    EXPECT_EQ(layout->m_plotRect, wxRect(15, 111, 570, 142));
    EXPECT_EQ(layout->m_legendRect, wxRect(0, 1, 600, 96));
    EXPECT_EQ(layout->m_titleY, 300);
    // Zero axes through the middle: x 300, y 182.
    EXPECT_TRUE(near(p, 300, 130, black));
    EXPECT_TRUE(near(p, 100, 182, black));
    // The blue diagonal, a quarter of the way along.
    EXPECT_TRUE(near(p, 15 + 570 / 4, 111 + 142 / 4, blue));
    EXPECT_FALSE(near(p, 15 + 570 / 4, 111 + 3 * 142 / 4, blue));
    // Reference lines in their colours at x = -0.5 and 0.5.
    EXPECT_TRUE(near(p, 15 + 570 / 4, 240, red));
    // Legend squares: points of 16 pixels centred at (24, 73) and (24, 49).
    EXPECT_TRUE(red(at(p, 24, 73)));
    EXPECT_TRUE(red(at(p, 24 + 6, 73 - 6)));
    EXPECT_TRUE(green(at(p, 24, 49)));
    EXPECT_TRUE(white(at(p, 24, 61)));
    // The cursor line at x = 0.5 (where the green reference line is): two pixels wide, black.
    const int X = C::toPixel(C::toScreenX(0.5, layout->m_plotRect, layout->m_offset.x(),
                                          layout->m_scale.x()));
    EXPECT_TRUE(near(p, X, 200, black));
    // Texts: the title's glyphs darken the top band; the legend texts are in their colours.
    int dark = 0;
    for (int y = 285; y < 300; ++y)
        for (int x = 220; x < 380; ++x)
            dark += black(at(p, x, y));
    EXPECT_GT(dark, 30);
    int redText = 0;
    for (int y = 60; y < 80; ++y)
        for (int x = 48; x < 180; ++x)
            redText += red(at(p, x, y));
    EXPECT_GT(redText, 20);
}

TEST_F(PlotGLTest, ComputedLayoutIsReusedAtScaleOne) {
    PlotPrecomputationPtr layout(new PlotDescriptorGUIControlPrecomputation());
    const std::vector<unsigned char> first = draw(wxRect(0, 0, 600, 300), 5, layout);
    // Another rectangle with the computed layout: drawn unchanged.
    const std::vector<unsigned char> again = draw(wxRect(0, 0, 300, 150), 5, layout);
    EXPECT_TRUE(first == again);
    EXPECT_EQ(layout->m_fullRect, wxRect(0, 0, 600, 300));
    // A fresh layout for the smaller rectangle differs (control).
    const std::vector<unsigned char> smaller =
        draw(wxRect(0, 0, 300, 150), 5, PlotPrecomputationPtr(new PlotDescriptorGUIControlPrecomputation()));
    EXPECT_FALSE(first == smaller);
    // At scale 2 the layout is computed anew, at twice the size, into the given record.
    draw(wxRect(0, 0, 300, 150), 5, layout, 2.0);
    EXPECT_EQ(layout->m_fullRect, wxRect(0, 0, 600, 300));
    EXPECT_EQ(layout->m_legendRect.height, 3 * 16 * 4);
}

TEST_F(PlotGLTest, TextQuadsAndExtents) {
    // A hand-made font: 'A' and 'B', 7 pixels wide and 10 high, m_size 12.
    const std::vector<Font::Glyph> glyphs = {Font::Glyph{7, 10, 0, 0, 0.5f, 1},
                                             Font::Glyph{7, 10, 0.5f, 0, 1, 1}};
    Font font(12, 'A', glyphs);
    GLfloat buffer[256];
    glFeedbackBuffer(256, GL_2D, buffer);
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_QUADS);
    font.draw(L"A\nB\u20ac", 10, 100, 1);
    glEnd();
    const GLint n = glRenderMode(GL_RENDER);
    // The corners of each quad, as polygons: B starts at (10, 82), a line of 18 below.
    std::vector<std::pair<float, float>> corners;
    for (GLint i = 0; i < n;) {
        if (buffer[i] == GL_POLYGON_TOKEN) {
            const int count = static_cast<int>(buffer[i + 1]);
            for (int k = 0; k < count; ++k)
                corners.push_back(std::make_pair(buffer[i + 2 + 2 * k], buffer[i + 3 + 2 * k]));
            i += 2 + 2 * count;
        } else {
            ++i;
        }
    }
    ASSERT_GE(corners.size(), 6u);
    EXPECT_NEAR(corners.front().first, 10, 0.01);
    EXPECT_NEAR(corners.front().second, 100, 0.01);
    bool foundB = false;
    for (const auto& c : corners)
        foundB |= std::abs(c.first - 10) < 0.01 && std::abs(c.second - 82) < 0.01;
    EXPECT_TRUE(foundB);

    boost::shared_ptr<Font> shared(new Font(12, 'A', glyphs));
    int w = 0, h = 0;
    C::getTextExtentGL(shared, "AB\nA?", w, h, 1.0);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 36);
    C::getTextExtentGL(shared, "AB", w, h, 2.0);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(h, 36);
}

#endif
