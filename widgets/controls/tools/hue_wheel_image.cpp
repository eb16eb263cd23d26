// Draws the colour panel's hue-wheel image: a 150 x 150 picture whose ring between the radii 57
// and 75 around the centre shows, at each angle measured clockwise on the screen from the right
// (y grows downwards), the hue of that angle at full saturation and value. Inside and outside
// the ring the picture is transparent; the ring's edges are smoothed by their coverage.
//
//   hue_wheel_image <output.png>
// The project keeps its output as resources/Images/OrvaneColorPanelHueWheel.png.
#include <cmath>
#include <cstdio>

#include <wx/image.h>
#include <wx/init.h>

#include <controls/color_panel.h>

namespace {

const int kSize = 150;
const double kOuter = kSize / 2.0;
const double kInner = 0.76 * kOuter;
// Samples per pixel along each axis for the coverage of the ring's edges.
const int kSamples = 4;

wxImage drawWheel() {
    wxImage image(kSize, kSize, true);
    image.InitAlpha();
    const double c = kSize / 2.0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double dx = x + (sx + 0.5) / kSamples - c;
                    const double dy = y + (sy + 0.5) / kSamples - c;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    inside += d >= kInner && d <= kOuter;
                }
            double hue = std::atan2(y + 0.5 - c, x + 0.5 - c) * 180 / M_PI;
            if (hue < 0)
                hue += 360;
            const ci::math::vec3<float> rgb = OrvaneWidgets::colorFromHSV(float(hue), 1, 1);
            image.SetRGB(x, y, OrvaneWidgets::colorNear(rgb[0] * 255.0),
                         OrvaneWidgets::colorNear(rgb[1] * 255.0),
                         OrvaneWidgets::colorNear(rgb[2] * 255.0));
            image.SetAlpha(x, y, static_cast<unsigned char>(
                                     OrvaneWidgets::colorNear(255.0 * inside /
                                                              (kSamples * kSamples))));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "the toolkit did not start\n");
        return 1;
    }
    wxImage::AddHandler(new wxPNGHandler());
    if (!drawWheel().SaveFile(argv[1], wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
