#include "Image.h"

#include "Bitmap.h"
#include "Bridge.h"

#include <QPainter>

#include <cmath>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

template <class Source> void TImage::fit(const Source& source, QSize sourceSize) {
    const QSize box = size();
    const QSize shown = bridge::fitProportional(sourceSize, box);
    const qreal ratio = devicePixelRatioF();
    if (ratio <= 1 || shown == sourceSize) {
        // A picture that fits as it is gains nothing from more pixels: each of its pixels
        // covers whole screen pixels.
        setPicture(bridge::previewOf(source, box));
        return;
    }
    const QSize dense(static_cast<int>(std::floor(box.width() * ratio)),
                      static_cast<int>(std::floor(box.height() * ratio)));
    QImage picture = bridge::previewOf(source, dense);
    if (picture.size() == sourceSize) {
        // Smaller than the screen's pixels but larger than the box: the whole picture, enlarged
        // smoothly to the size it has at one pixel per pixel.
        picture = picture.scaled(QSize(static_cast<int>(std::floor(shown.width() * ratio)),
                                       static_cast<int>(std::floor(shown.height() * ratio))),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    picture.setDevicePixelRatio(ratio);
    setPicture(picture);
}

void TImage::showFitted(const mirovant::Bitmap& bitmap) {
    fit(bitmap, QSize(bitmap.width(), bitmap.height()));
}

void TImage::showFitted(const QImage& image) {
    fit(image, image.size());
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}
