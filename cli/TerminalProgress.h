#pragma once
// A progress bar drawn on a terminal, one line redrawn in place.

#include "Progress.h"

#include <cstdio>
#include <string>

namespace mirovant::cli {

class TerminalProgress final : public ProgressSink {
public:
    // Draws on stream, labelled, only when shown and the stream is a terminal; otherwise shows
    // nothing.
    TerminalProgress(std::FILE* stream, std::string label, bool shown = true);
    ~TerminalProgress() override; // wipes the line it drew

    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void setPosition(int position) override;
    void step() override;

private:
    void draw();

    std::FILE* stream_;
    std::string label_;
    bool enabled_;
    bool drawn_ = false;
    int position_ = 0;
};

} // namespace mirovant::cli
