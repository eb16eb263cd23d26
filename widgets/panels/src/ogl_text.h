#pragma once
// A texture-atlas font for drawing text with legacy OpenGL: one glyph record per character
// code in [m_firstChar, m_lastChar], their pictures side by side in one texture. Text is drawn
// as textured quads between glBegin(GL_QUADS) and glEnd with the atlas bound; the pen y is the
// top of the glyph boxes, and y grows upward.
#include <vector>

#include <boost/shared_ptr.hpp>

#include <GL/gl.h>

class wxFont;

namespace ci {
namespace rendering {

template <typename T>
class OGLText {
public:
    struct Glyph {
        float advance;  // pixels
        float height;   // pixels
        // Corners in the atlas texture, normalised.
        float left, top, right, bottom;
    };

    OGLText() : m_size(0), m_texture(0), m_firstChar(0), m_lastChar(-1) {}
    // A font of the given glyphs for the codes from `first` on, one glyph per code in order,
    // `size` pixels high; it has no texture.
    OGLText(int size, int first, const std::vector<Glyph>& glyphs)
        : m_size(size),
          m_glyphs(glyphs),
          m_texture(0),
          m_firstChar(first),
          m_lastChar(first + static_cast<int>(glyphs.size()) - 1) {
        for (size_t i = 0; i < glyphs.size(); ++i)
            m_glyphIndex.push_back(static_cast<int>(i));
    }
    ~OGLText();
    OGLText(const OGLText&) = delete;
    OGLText& operator=(const OGLText&) = delete;

    // Rasterises the codes first..last of `font` into an atlas; needs a current GL context, in
    // which the texture is created. Empty when the atlas cannot be made.
    static boost::shared_ptr<OGLText> create(const wxFont& font, int first, int last);

    // The font's height in pixels.
    int getSize() const { return m_size; }
    // The atlas texture; 0 without one.
    GLuint getTexture() const { return m_texture; }
    // The glyph of a character code; null for a code the font has no glyph for.
    const Glyph* getGlyph(int code) const {
        if (code < m_firstChar || code > m_lastChar)
            return nullptr;
        return &m_glyphs[m_glyphIndex[code - m_firstChar]];
    }

    // Emits the text's quads at pen (x, y), sizes times `scale`; codes without a glyph are
    // skipped and a line break (10) moves the pen down by 1.5 * m_size * scale.
    bool draw(const T* text, float x, float y, float scale) const {
        float penX = x, penY = y;
        for (const T* c = text; *c; ++c) {
            const int code = static_cast<int>(*c);
            if (code == 10) {
                penY -= 1.5f * m_size * scale;
                penX = x;
                continue;
            }
            const Glyph* glyph = getGlyph(code);
            if (!glyph)
                continue;
            const Glyph& g = *glyph;
            const int x0 = static_cast<int>(penX), y0 = static_cast<int>(penY);
            const int x1 = static_cast<int>(penX + g.advance * scale);
            const int y1 = static_cast<int>(penY - g.height * scale);
            glTexCoord2f(g.left, g.top);
            glVertex2i(x0, y0);
            glTexCoord2f(g.left, g.bottom);
            glVertex2i(x0, y1);
            glTexCoord2f(g.right, g.bottom);
            glVertex2i(x1, y1);
            glTexCoord2f(g.right, g.top);
            glVertex2i(x1, y0);
            penX += g.advance * scale;
        }
        return true;
    }

private:
    int m_size;
    std::vector<Glyph> m_glyphs;
    GLuint m_texture;
    int m_firstChar;
    int m_lastChar;
    std::vector<int> m_glyphIndex;
};

extern template class OGLText<wchar_t>;

}  // namespace rendering
}  // namespace ci
