#pragma once
// Recolouring of the bitmaps of themed controls: transparent pixels blended over a background,
// cut corners, toolbar icons in one flat colour with a soft inner stroke, and the normal, hover
// and disabled bitmaps of a bitmap button. Stateless; GUI thread of the caller.
#include <set>

#include <wx/colour.h>
#include <wx/image.h>

class wxAuiToolBar;
class wxButton;

namespace ci {
namespace wx {

// Hover, disabled and (when the button's background differs from `normal`) normal bitmap of
// `button`, each made from its normal bitmap over the given colour with cut corners. A bitmap
// whose colour is unset (invalid) stays as it is.
void filterBitmapButtonAlpha(wxButton* button, const wxColour& normal, const wxColour& hover,
                             const wxColour& disabled, int cornerMode, int border);

// Blends every pixel that is not opaque over `background`; the image ends fully opaque. An
// image without alpha is left as it is.
void filterImageAlphaBg(wxImage& image, const wxColour& background);

// Clears the outer `border` rows and columns; corner mode 1 half-clears the four corners
// inside them, mode 2 clears those corners and half-clears their neighbours.
void roundImageCornersAlpha(wxImage& image, int cornerMode, int border);

// Every tool of `toolbar` with a bitmap, except those in `skipIds`, in one flat colour.
void filterToolsConstantColor(wxAuiToolBar* toolbar, const wxColour& colour,
                              const wxColour& disabledColour, const wxColour& strokeColour,
                              const std::set<int>& skipIds);

// `image` in `colour` and `disabledImage` in `disabledColour` (or half-way from `colour` to
// white when that is invalid), keeping their alpha; then the inner stroke on `image`. An image
// whose colour is unset (invalid) keeps its colours.
void filterToolImagesConstantColor(wxImage& image, wxImage& disabledImage, const wxColour& colour,
                                   const wxColour& disabledColour, const wxColour& strokeColour);

// Pulls visible pixels next to transparent ones toward `strokeColour`, a quarter per
// transparent neighbour.
void filterImageStrokeInside(wxImage& image, const wxColour& strokeColour);

}  // namespace wx
}  // namespace ci
