#pragma once
// An image control: shows a picture from its top-left corner. The picture is made at the size it
// is shown at, in the screen's own pixels, so painting never scales it.

#include <QImage>
#include <QWidget>

namespace mirovant {
class Bitmap;
}

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    // Shows a picture as it is, one picture pixel to one pixel of the window (the banner).
    void setPicture(const QImage& picture);

    // Shows a picture shrunk to fit the control, proportions kept, never enlarged
    // (bridge::fitProportional). On a screen of more than one device pixel per window pixel the
    // shrunk picture is made for the screen's pixels, so it is drawn sharp, not scaled up.
    void showFitted(const mirovant::Bitmap& bitmap);
    void showFitted(const QImage& image);

    // What is drawn; its device pixel ratio says how many of its pixels make one window pixel.
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <class Source> void fit(const Source& source, QSize sourceSize);

    QImage picture_;
};
