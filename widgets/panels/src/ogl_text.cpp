// The GL plot path is built where OpenGL is available (CARVEX_PLOT_GL).
#ifdef CARVEX_PLOT_GL

#include "ogl_text.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

namespace ci {
namespace rendering {

// Deleting the texture needs the GL context it was created in to be current. A font built from
// ready glyphs has texture 0 and makes no GL call.
template <typename T>
OGLText<T>::~OGLText() {
    if (m_texture)
        glDeleteTextures(1, &m_texture);
}

template <typename T>
boost::shared_ptr<OGLText<T>> OGLText<T>::create(const wxFont& font, int first, int last) {
    boost::shared_ptr<OGLText<T>> text;
    if (first < 1 || last < first || last - first > 0xffff)
        return text;
    // Measure every glyph, then lay them out in one row with a pixel between them.
    wxBitmap probe(1, 1, 24);
    wxMemoryDC dc(probe);
    dc.SetFont(font);
    std::vector<wxSize> sizes;
    // Starts at 1 for an empty column before the first glyph. Glyphs 5 and 7 pixels wide give 1 +
    // 6 + 8 = 15, with the glyphs drawn at x = 1 and x = 7.
    int width = 1, height = 1;
    for (int c = first; c <= last; ++c) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(wxString(static_cast<wchar_t>(c)), &w, &h);
        sizes.push_back(wxSize(w, h));
        width += w + 1;
        height = std::max(height, h);
    }
    dc.SelectObject(wxNullBitmap);
    // Too wide a row gives an empty pointer before the atlas bitmap or a texture is made.
    if (width > 16384)
        return text;
    wxBitmap atlas(width, height, 24);
    dc.SelectObject(atlas);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    std::vector<Glyph> glyphs;
    int x = 1;
    for (int c = first; c <= last; ++c) {
        const wxSize& s = sizes[c - first];
        dc.DrawText(wxString(static_cast<wchar_t>(c)), x, 0);
        Glyph g;
        g.advance = static_cast<float>(s.x);
        g.height = static_cast<float>(s.y);
        g.left = static_cast<float>(x) / width;
        g.right = static_cast<float>(x + s.x) / width;
        g.top = 0;
        g.bottom = static_cast<float>(s.y) / height;
        glyphs.push_back(g);
        x += s.x + 1;
    }
    // The bitmap has to leave the DC before its pixels are read by ConvertToImage.
    dc.SelectObject(wxNullBitmap);
    // The pixel height is preferred; the point size stands in when the font reports no positive
    // pixel height.
    text.reset(new OGLText<T>(
        font.GetPixelSize().y > 0 ? font.GetPixelSize().y : font.GetPointSize(), first, glyphs));
    // White glyphs whose coverage is their alpha, so that the current colour tints them.
    const wxImage image = atlas.ConvertToImage();
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * width + i) * 4];
            p[0] = p[1] = p[2] = 255;
            // White text on black makes a colour channel usable as coverage: 0 for background, 255
            // for a fully covered pixel.
            p[3] = image.GetRed(i, y);
        }
    glGenTextures(1, &text->m_texture);
    glBindTexture(GL_TEXTURE_2D, text->m_texture);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps, so the texture
    // would be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // This is context state and remains 1 after the function returns.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return text;
}

template class OGLText<wchar_t>;

}  // namespace rendering
}  // namespace ci

#endif
