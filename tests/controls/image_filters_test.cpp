// The image filters as exact pixel tables on images in memory.
#include <gtest/gtest.h>

#include <vector>

#include <wx/bmpbuttn.h>

#include <controls/image_filters.h>

#include "support.h"

using controls_test::solidImage;

namespace {

struct Rgba {
    int r, g, b, a;
};

// wxImage::GetAlpha needs an alpha channel, so an image without one is read as opaque. The fields
// are int because unsigned char values would print as characters when a check fails.
Rgba at(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
            image.HasAlpha() ? image.GetAlpha(x, y) : 255};
}

// Compares as many pixels as row has, from x 0 on; pixels of a wider image beyond that go
// unchecked.
void expectPixels(const wxImage& image, const std::vector<Rgba>& row, int y = 0) {
    for (size_t x = 0; x < row.size(); ++x) {
        const Rgba p = at(image, int(x), y);
        EXPECT_EQ(row[x].r, p.r) << "x " << x;
        EXPECT_EQ(row[x].g, p.g) << "x " << x;
        EXPECT_EQ(row[x].b, p.b) << "x " << x;
        EXPECT_EQ(row[x].a, p.a) << "x " << x;
    }
}

// Indexed as t[y][x], so that the expected tables in the tests read like the picture itself.
std::vector<std::vector<int>> alphaTable(const wxImage& image) {
    std::vector<std::vector<int>> t(image.GetHeight(), std::vector<int>(image.GetWidth()));
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) t[y][x] = image.GetAlpha(x, y);
    return t;
}

}  // namespace

TEST(ImageFilters, AlphaBackgroundBlendsInSinglePrecisionAndEndsOpaque) {
    wxImage image = solidImage(3, 1, 200, 100, 50, 255);
    image.SetAlpha(0, 0, 0);
    image.SetAlpha(2, 0, 128);
    ci::wx::filterImageAlphaBg(image, wxColour(10, 20, 30));
    // 128/255 of the pixel over 127/255 of the background, truncated.
    expectPixels(image, {{10, 20, 30, 255}, {200, 100, 50, 255}, {105, 60, 40, 255}});
}

TEST(ImageFilters, ImagesWithoutAlphaPassUnchanged) {
    wxImage image(2, 2);
    image.SetRGB(wxRect(0, 0, 2, 2), 7, 8, 9);
    // Copy() makes its own pixel buffer. Plain assignment would share the buffer, and a filter
    // writing straight into it would change both images unnoticed.
    const wxImage before = image.Copy();
    ci::wx::filterImageAlphaBg(image, wxColour(255, 0, 0));
    ci::wx::filterImageStrokeInside(image, wxColour(255, 0, 0));
    ci::wx::roundImageCornersAlpha(image, 2, 0);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(0, memcmp(before.GetData(), image.GetData(), 12));
}

TEST(ImageFilters, RoundCornersTables) {
    // Too small for the border: 4 - 1 < 4.
    wxImage small = solidImage(4, 4, 1, 2, 3, 255);
    ci::wx::roundImageCornersAlpha(small, 2, 1);
    EXPECT_EQ(std::vector<std::vector<int>>(4, std::vector<int>(4, 255)), alphaTable(small));

    // The border of 1 clears the outer ring, which leaves a 3 x 3 area whose corners mode 2 clears
    // too, with their direct neighbours at 128. Pixel (2, 1) lies next to two cleared corners and
    // is still 128, so the value is set and not halved twice.
    wxImage mode2 = solidImage(5, 5, 1, 2, 3, 255);
    ci::wx::roundImageCornersAlpha(mode2, 2, 1);
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0, 0, 0},
                                             {0, 0, 128, 0, 0},
                                             {0, 128, 255, 128, 0},
                                             {0, 0, 128, 0, 0},
                                             {0, 0, 0, 0, 0}}),
              alphaTable(mode2));

    wxImage mode1 = solidImage(4, 4, 1, 2, 3, 255);
    ci::wx::roundImageCornersAlpha(mode1, 1, 0);
    EXPECT_EQ((std::vector<std::vector<int>>{{128, 255, 255, 128},
                                             {255, 255, 255, 255},
                                             {255, 255, 255, 255},
                                             {128, 255, 255, 128}}),
              alphaTable(mode1));

    // Mode 7 has no corner shape of its own, so just the border is cleared and the inner area
    // keeps its square corners.
    wxImage other = solidImage(6, 5, 1, 2, 3, 255);
    ci::wx::roundImageCornersAlpha(other, 7, 1);
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0, 0, 0, 0},
                                             {0, 255, 255, 255, 255, 0},
                                             {0, 255, 255, 255, 255, 0},
                                             {0, 255, 255, 255, 255, 0},
                                             {0, 0, 0, 0, 0, 0}}),
              alphaTable(other));
    EXPECT_EQ(1, other.GetRed(2, 2));
}

TEST(ImageFilters, StrokeInsideCountsTransparentNeighbours) {
    // Transparent, opaque with two transparent neighbours, transparent, opaque with one.
    wxImage image = solidImage(4, 1, 200, 0, 0, 255);
    image.SetAlpha(0, 0, 0);
    image.SetAlpha(2, 0, 0);
    ci::wx::filterImageStrokeInside(image, wxColour(0, 0, 100));
    // Two transparent neighbours move pixel 1 half of the way: red 200 to 100, blue 0 to 50. One
    // moves pixel 3 a quarter: 150 and 25. Pixel 3 lies at the edge, which shows that places
    // outside the image do not count as transparent.
    expectPixels(image, {{200, 0, 0, 0}, {100, 0, 50, 255}, {200, 0, 0, 0}, {150, 0, 25, 255}});

    // A transparent hole surrounded by opaque pixels stays as it is; every one of its eight
    // neighbours sees one transparent pixel.
    wxImage hole = solidImage(3, 3, 200, 200, 200, 255);
    hole.SetAlpha(1, 1, 0);
    ci::wx::filterImageStrokeInside(hole, wxColour(0, 0, 0));
    EXPECT_EQ(0, hole.GetAlpha(1, 1));
    EXPECT_EQ(200, hole.GetRed(1, 1));
    // A corner touches the hole diagonally and an edge pixel touches it directly, yet both weigh
    // the same: 200 - 200 / 4 = 150.
    EXPECT_EQ(150, hole.GetRed(0, 0));
    EXPECT_EQ(150, hole.GetRed(1, 0));
}

TEST(ImageFilters, ToolImagesTakeOneColourAndKeepTheirShape) {
    wxImage image = solidImage(2, 1, 9, 9, 9, 255);
    image.SetAlpha(1, 0, 0);
    wxImage disabled = image.Copy();
    ci::wx::filterToolImagesConstantColor(image, disabled, wxColour(10, 20, 30), wxColour(),
                                          wxColour());
    expectPixels(image, {{10, 20, 30, 255}, {10, 20, 30, 0}});
    // Half-way to white, in integers.
    expectPixels(disabled, {{132, 137, 142, 255}, {132, 137, 142, 0}});

    wxImage stroked = solidImage(2, 1, 9, 9, 9, 255);
    stroked.SetAlpha(1, 0, 0);
    wxImage none;
    ci::wx::filterToolImagesConstantColor(stroked, none, wxColour(100, 100, 100),
                                          wxColour(1, 2, 3), wxColour(200, 0, 0));
    // The last colour is the stroke. One transparent neighbour moves 100, 100, 100 a quarter of
    // the way to 200, 0, 0, which gives 125, 75, 75; the transparent pixel keeps the plain tool
    // colour.
    expectPixels(stroked, {{125, 75, 75, 255}, {100, 100, 100, 0}});
    EXPECT_FALSE(none.IsOk());
}

TEST(ImageFilters, BitmapButtonGetsHoverDisabledAndNormalBitmaps) {
    controls_test::HostFrame frame;
    wxImage source = solidImage(8, 8, 200, 100, 0, 0);  // fully transparent
    source.SetRGB(wxRect(0, 0, 8, 8), 200, 100, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) source.SetAlpha(x, y, 255);  // opaque centre
    const wxColour normal(1, 2, 3), hover(40, 50, 60), disabled(70, 80, 90);

    struct Case {
        bool backgroundIsNormal;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backgroundIsNormal ? "background equals normal" : "other background");
        wxBitmapButton* button = new wxBitmapButton(frame.get(), wxID_ANY, wxBitmap(source));
        // The result depends on the background the button has when the filter runs, so it must be
        // set before that call.
        if (c.backgroundIsNormal)
            button->SetBackgroundColour(normal);
        ci::wx::filterBitmapButtonAlpha(button, normal, hover, disabled, 1, 0);

        const wxImage h = button->GetBitmapCurrent().ConvertToImage();
        // Pixel (0, 1) is transparent in the source and is not a corner, so it shows the hover
        // colour alone, while (3, 3) in the opaque centre keeps the source red.
        EXPECT_EQ((std::vector<int>{40, 50, 60}),
                  (std::vector<int>{h.GetRed(0, 1), h.GetGreen(0, 1), h.GetBlue(0, 1)}));
        EXPECT_EQ(200, h.GetRed(3, 3));
        ASSERT_TRUE(h.HasAlpha());
        EXPECT_EQ(255, h.GetAlpha(0, 1));
        EXPECT_NEAR(128, h.GetAlpha(0, 0), 1);  // corner mode 1
        const wxImage d = button->GetBitmapDisabled().ConvertToImage();
        EXPECT_EQ(70, d.GetRed(7, 1));

        const wxImage n = button->GetBitmap().ConvertToImage();
        if (c.backgroundIsNormal) {
            // With an equal background the normal bitmap needs no filling: its transparent pixels
            // let the button's own colour through.
            ASSERT_TRUE(n.HasAlpha());
            EXPECT_EQ(0, n.GetAlpha(0, 1));  // left as it was
        } else {
            EXPECT_EQ(1, n.GetRed(0, 1));
            EXPECT_EQ(255, n.GetAlpha(0, 1));
        }
        button->Destroy();
    }
}
