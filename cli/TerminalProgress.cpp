#include "TerminalProgress.h"

#include <algorithm>

#include <unistd.h>

namespace mirovant::cli {
namespace {
constexpr int kWidth = 40; // characters of the bar itself
}

TerminalProgress::TerminalProgress(std::FILE* stream, std::string label, bool shown)
    : stream_(stream), label_(std::move(label)), enabled_(shown && isatty(fileno(stream)) == 1) {}

TerminalProgress::~TerminalProgress() {
    if (!drawn_) return;
    // Carriage return and erase to the end of the line: the shell prompt or a message follows.
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
}

void TerminalProgress::setPosition(int position) {
    const int clamped = std::clamp(position, 0, 100);
    if (clamped == position_ && drawn_) return;
    position_ = clamped;
    draw();
}

void TerminalProgress::step() {
    if (position_ == 100) return; // a step never passes the end of the range
    ++position_;
    draw();
}

void TerminalProgress::draw() {
    if (!enabled_) return;
    const int filled = position_ * kWidth / 100;
    std::string line = "\r" + label_ + " [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kWidth - filled), ' ');
    line += "] " + std::to_string(position_) + "%";
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    drawn_ = true;
}

} // namespace mirovant::cli
