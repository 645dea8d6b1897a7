// Previews on a dense screen: made for the screen's own pixels, so a shrunk picture keeps the
// detail a one-to-one preview would lose. ctest runs these once more with QT_SCALE_FACTOR=2
// (ui_previews_dense); at one device pixel per window pixel they check the plain case.

#include "Image.h"
#include "WindowFixture.h"

#include <QPixmap>

#include <cstdlib>

namespace {

// A 24-bit bitmap of black and white squares of 2 x 2 pixels.
QString checkerPicture(const QString& path, int w, int h) {
    writeFile(path, mirovant::test::makeBmp24(
                        {.width = w, .height = h, .pixel = [](int x, int y, int) -> std::uint8_t {
                             return (x / 2 + y / 2) % 2 ? 0 : 255;
                         }}));
    return path;
}

// Share of horizontally neighbouring pixels in the middle of an image that differ by more than
// half the range: near 1 for sharp 1-pixel stripes, 0 for a flat grey.
double contrast(const QImage& image) {
    int sharp = 0, pairs = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x, ++pairs)
            sharp += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))) > 128;
    return pairs ? double(sharp) / pairs : 0;
}

} // namespace

class DensePreview : public WindowTest {};

TEST_F(DensePreview, PicturesKeepTheirPlaceAndSizeInTheWindow) {
    const qreal ratio = form->Bitmapa1->devicePixelRatioF();
    struct Case {
        const char* name;
        int w, h;
        QSizeF shown; // in window pixels, as at one device pixel per window pixel
        bool dense;   // made for the screen's pixels
    };
    const Case cases[] = {
        {"shrunk", 1252, 932, {313, 233}, true},
        {"between the box and twice it", 400, 300, {310, 233}, true},
        {"fits as it is", 100, 50, {100, 50}, false},
    };
    for (const Case& c : cases) {
        open(picture(c.name, c.w, c.h));
        const QImage& shown = form->Bitmapa1->picture();
        EXPECT_EQ(shown.deviceIndependentSize(), c.shown) << c.name;
        EXPECT_EQ(shown.devicePixelRatio(), c.dense ? ratio : 1.0) << c.name;
    }
}

TEST_F(DensePreview, ShrunkPictureIsDrawnSharp) {
    const qreal ratio = form->Bitmapa1->devicePixelRatioF();
    if (ratio < 2) GTEST_SKIP() << "needs two device pixels per window pixel (ui_previews_dense)";
    // 2 x 2 squares shrunk to half: one square a screen pixel, where a preview made at window
    // pixels would average them to grey and be scaled up.
    open(checkerPicture(dir.filePath("checker.bmp"), 1252, 932));
    const QImage drawn = form->Bitmapa1->grab().toImage();
    EXPECT_EQ(drawn.size(), QSize(626, 466));
    EXPECT_GT(contrast(drawn), 0.95);
}
