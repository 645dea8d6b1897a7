/*
 * Connects Qt to the core. BarProgress forwards the core's progress to a QProgressBar,
 * fitProportional works out the preview size that both previewOf overloads scale to, and fileName
 * turns a Qt name into the bytes the core's file functions open.
 */
#include "Bridge.h"

#include <QFile>
#include <QProgressBar>

#include <algorithm>

namespace bridge {

void BarProgress::setPosition(int position) {
    bar_->setValue(position);
    // Repaint paints the bar at once; an update would wait for an event loop that the running
    // command holds.
    bar_->repaint();
}

void BarProgress::step() {
    // Extra steps past the maximum leave the bar full and unchanged.
    if (bar_->value() >= bar_->maximum()) return;
    bar_->setValue(bar_->value() + 1);
    bar_->repaint();
}

QSize fitProportional(QSize picture, QSize box) {
    const qint64 w = picture.width(), h = picture.height();
    // A picture with no area gives 0 x 0, which previewOf takes as empty and answers with a null
    // image.
    if (w <= 0 || h <= 0) return {0, 0};
    if (w <= box.width() && h <= box.height()) return picture;
    qint64 tw = box.width(), th = box.height();
    // Cross-multiplying in 64 bits compares the two proportions without division or overflow. For
    // 1024 x 768 in 313 x 233, 238592 is not more than 240384, so the width becomes 1024 * 233 /
    // 768 = 310 and the height stays 233.
    if (w * box.height() > h * box.width())
        th = h * box.width() / w;
    else
        tw = w * box.height() / h;
    return {static_cast<int>(std::max<qint64>(tw, 1)), static_cast<int>(std::max<qint64>(th, 1))};
}

QImage previewOf(const mirovant::Bitmap& bitmap, QSize box) {
    const QSize target = fitProportional({bitmap.width(), bitmap.height()}, box);
    if (target.isEmpty()) return {};
    // Nearest samples on a grid up to four times the preview's size, then one smooth step down:
    // as good as filtering the whole picture for a preview, at the cost of the small grid only.
    const int sw = std::min(bitmap.width(), target.width() * 4);
    const int sh = std::min(bitmap.height(), target.height() * 4);
    QImage sample(sw, sh, QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y) {
        // Each sample takes the source row at the centre of its band. With height 1000 and 400
        // samples, sample 0 reads row 1000 / 800 = 1.
        const int sy = static_cast<int>((2 * qint64{y} + 1) * bitmap.height() / (2 * qint64{sh}));
        const std::uint8_t* row = bitmap.row(sy);
        auto* out = reinterpret_cast<QRgb*>(sample.scanLine(y));
        for (int x = 0; x < sw; ++x) {
            const qint64 sx = (2 * qint64{x} + 1) * bitmap.width() / (2 * qint64{sw});
            const std::uint8_t* p = row + 3 * sx;
            // Source pixels are three bytes each, blue first and red last.
            out[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    if (sample.size() == target) return sample;
    return sample.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage previewOf(const QImage& image, QSize box) {
    const QSize target = fitProportional(image.size(), box);
    if (target.isEmpty()) return {};
    if (target == image.size()) return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::string fileName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

} // namespace bridge
