#pragma once
// Where Qt and the hiding core meet: the progress bar as a ProgressSink, previews of pictures,
// file names and texts.

#include "Bitmap.h"
#include "Progress.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class QProgressBar;

namespace bridge {

// Steps a QProgressBar and repaints only the bar at each change, processing no other event,
// so the bar moves while a command holds the event loop.
class BarProgress final : public mirovant::ProgressSink {
public:
    explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
    void setPosition(int position) override;
    void step() override;

private:
    QProgressBar* bar_;
};

// The size a picture is shown at in a box: shrunk to fit with its proportions kept (truncated
// to whole pixels, at least 1), never enlarged. 1024 x 768 in 313 x 233 gives 310 x 233.
QSize fitProportional(QSize picture, QSize box);

// A preview of a picture for a box of the given size, at the size fitProportional gives.
// A large bitmap is sampled straight from its rows, so no full-size copy is made.
QImage previewOf(const mirovant::Bitmap& bitmap, QSize box);
QImage previewOf(const QImage& image, QSize box);

// A file name as the core's file functions take it, in the file system's encoding.
std::string fileName(const QString& name);

// One of the program's own texts (UTF-8) as Qt shows it.
inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace bridge
