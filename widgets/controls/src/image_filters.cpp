/*
 * Recolours button and toolbar bitmaps pixel by pixel. For a button, translucent pixels are mixed
 * into a solid background colour, then the border and corners are cut away by lowering alpha. For
 * a toolbar, the colour is replaced with one constant while alpha keeps the icon's shape, and a
 * stroke may be mixed in along the inner edge. The functions that depend on alpha edit the image
 * in place and return at once when it is invalid or has no alpha channel.
 */
#include "controls/image_filters.h"

#include <algorithm>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/bitmap.h>
#include <wx/button.h>

namespace ci {
namespace wx {

namespace {

// The order matters: flattening sets every alpha to 255, so rounding first would be undone. A
// source without alpha comes back as a plain copy.
wxBitmap filtered(const wxBitmap& source, const wxColour& background, int cornerMode, int border) {
    wxImage image = source.ConvertToImage();
    filterImageAlphaBg(image, background);
    roundImageCornersAlpha(image, cornerMode, border);
    return wxBitmap(image);
}

// Writes colour only; alpha, if there is any, keeps the shape of the icon.
void fillColour(wxImage& image, const wxColour& colour) {
    unsigned char* rgb = image.GetData();
    const long n = long(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < n; ++i) {
        rgb[3 * i] = colour.Red();
        rgb[3 * i + 1] = colour.Green();
        rgb[3 * i + 2] = colour.Blue();
    }
}

}  // namespace

void filterBitmapButtonAlpha(wxButton* button, const wxColour& normal, const wxColour& hover,
                             const wxColour& disabled, int cornerMode, int border) {
    // Read once before any bitmap is set, so the three states start from the same pixels and not
    // from each other's result.
    const wxBitmap source = button->GetBitmap();
    if (!source.IsOk())
        return;
    // An unset colour leaves that bitmap of the button as it is.
    if (hover.IsOk())
        button->SetBitmapCurrent(filtered(source, hover, cornerMode, border));
    if (disabled.IsOk())
        button->SetBitmapDisabled(filtered(source, disabled, cornerMode, border));
    // A background that already equals the normal colour leaves the normal bitmap and its position
    // as they are. This function does not set the background itself.
    if (normal.IsOk() && button->GetBackgroundColour() != normal) {
        button->SetBitmap(filtered(source, normal, cornerMode, border));
        button->SetBitmapPosition(wxLEFT);
    }
}

void filterImageAlphaBg(wxImage& image, const wxColour& background) {
    if (!image.IsOk() || !image.HasAlpha())
        return;
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const float bg[3] = {float(background.Red()), float(background.Green()),
                         float(background.Blue())};
    const long n = long(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < n; ++i) {
        if (alpha[i] < 255) {
            // Weighs the pixel by its alpha and the background by the rest, then drops the
            // fraction. With alpha 100, background 200 and pixel 50 this is 121.57 + 19.61, stored
            // as 141. At alpha 0 the background replaces the pixel.
            const float a = alpha[i] / 255.0f;
            for (int c = 0; c < 3; ++c)
                rgb[3 * i + c] = (unsigned char)(int)(bg[c] * (1.0f - a) + rgb[3 * i + c] * a);
        }
        alpha[i] = 255;
    }
}

void roundImageCornersAlpha(wxImage& image, int cornerMode, int border) {
    if (!image.IsOk() || !image.HasAlpha())
        return;
    const int w = image.GetWidth(), h = image.GetHeight(), b = border;
    // For a border of zero or more this keeps the corner writes below inside the image: l + 1 is
    // at most w - 3 and r - 1 at least 2. A smaller image keeps its alpha untouched.
    if (w - b < 4 || h - b < 4)
        return;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (y < b || y >= h - b || x < b || x >= w - b)
                image.SetAlpha(x, y, 0);
        }
    }
    // Corners of the area inside the border, as inclusive pixels: a width of 16 with a border of 1
    // gives l = 1 and r = 14.
    const int l = b, t = b, r = w - 1 - b, bot = h - 1 - b;
    // Mode 1 makes each corner pixel half transparent. Mode 2 clears it and halves its two
    // neighbours along the edges, for a rounder look. Other modes cut the border only. The values
    // replace the old alpha and do not scale it, which suits an image that was just made opaque.
    if (cornerMode == 1) {
        image.SetAlpha(l, t, 128);
        image.SetAlpha(r, t, 128);
        image.SetAlpha(r, bot, 128);
        image.SetAlpha(l, bot, 128);
    } else if (cornerMode == 2) {
        image.SetAlpha(l, t, 0);
        image.SetAlpha(l + 1, t, 128);
        image.SetAlpha(l, t + 1, 128);
        image.SetAlpha(r, t, 0);
        image.SetAlpha(r - 1, t, 128);
        image.SetAlpha(r, t + 1, 128);
        image.SetAlpha(r, bot, 0);
        image.SetAlpha(r - 1, bot, 128);
        image.SetAlpha(r, bot - 1, 128);
        image.SetAlpha(l, bot, 0);
        image.SetAlpha(l + 1, bot, 128);
        image.SetAlpha(l, bot - 1, 128);
    }
}

void filterToolsConstantColor(wxAuiToolBar* toolbar, const wxColour& colour,
                              const wxColour& disabledColour, const wxColour& strokeColour,
                              const std::set<int>& skipIds) {
    const size_t count = toolbar->GetToolCount();
    for (size_t i = 0; i < count; ++i) {
        wxAuiToolBarItem* tool = toolbar->FindToolByIndex(int(i));
        if (!tool || skipIds.count(tool->GetId()))
            continue;
        const wxBitmap bitmap = tool->GetBitmapFor(toolbar);
        if (!bitmap.IsOk())
            continue;
        wxImage image = bitmap.ConvertToImage();
        const wxBitmap disabledBitmap = tool->GetDisabledBitmapFor(toolbar);
        // A tool without a disabled bitmap gets an invalid image here; the recolouring skips it
        // and no disabled bitmap is set.
        wxImage disabled = disabledBitmap.IsOk() ? disabledBitmap.ConvertToImage() : wxImage();
        filterToolImagesConstantColor(image, disabled, colour, disabledColour, strokeColour);
        tool->SetBitmap(wxBitmap(image));
        if (disabled.IsOk())
            tool->SetDisabledBitmap(wxBitmap(disabled));
    }
    toolbar->Refresh();
}

// With only the main colour given, the disabled one is halfway from it to white: a channel of 40
// becomes (40 + 255) / 2 = 147. The stroke goes on last, since the fill would overwrite it, and
// only on the main image.
void filterToolImagesConstantColor(wxImage& image, wxImage& disabledImage, const wxColour& colour,
                                   const wxColour& disabledColour, const wxColour& strokeColour) {
    // An unset colour leaves its image as it is.
    const wxColour disabled =
        disabledColour.IsOk() || !colour.IsOk()
            ? disabledColour
            : wxColour((colour.Red() + 255) / 2, (colour.Green() + 255) / 2,
                       (colour.Blue() + 255) / 2, 255);
    if (image.IsOk() && colour.IsOk())
        fillColour(image, colour);
    if (disabledImage.IsOk() && disabled.IsOk())
        fillColour(disabledImage, disabled);
    if (image.IsOk() && strokeColour.IsOk())
        filterImageStrokeInside(image, strokeColour);
}

// Decides by alpha and writes only colour, so pixels already changed in this pass do not affect
// later ones.
void filterImageStrokeInside(wxImage& image, const wxColour& strokeColour) {
    if (!image.IsOk() || !image.HasAlpha())
        return;
    const int w = image.GetWidth(), h = image.GetHeight();
    const unsigned char* alpha = image.GetAlpha();
    unsigned char* rgb = image.GetData();
    const double stroke[3] = {double(strokeColour.Red()), double(strokeColour.Green()),
                              double(strokeColour.Blue())};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (alpha[y * w + x] == 0)
                continue;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Neighbours outside the image do not count, so a shape cut off by the image
                    // edge gets no stroke there.
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h &&
                        alpha[ny * w + nx] == 0)
                        ++n;
                }
            }
            if (n == 0)
                continue;
            // Each fully transparent neighbour adds a quarter of the stroke colour, up to all of
            // it at four. Along a straight edge there are three, so a channel of 200 with a stroke
            // of 0 becomes 50.
            const double t = std::min(n * 0.25, 1.0);
            unsigned char* p = rgb + 3 * (y * w + x);
            for (int c = 0; c < 3; ++c)
                p[c] = (unsigned char)(int)(p[c] * (1.0 - t) + stroke[c] * t);
        }
    }
}

}  // namespace wx
}  // namespace ci
