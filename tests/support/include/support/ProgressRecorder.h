#pragma once
// A progress bar that records every call, so that two roads can be compared call for call.

#include "Progress.h"

#include <string>

namespace mirovant::test {

struct ProgressRecorder : ProgressSink {
    std::string calls; // "P0" for setPosition(0), "s" for a step
    int steps = 0;
    void setPosition(int p) override { calls += "P" + std::to_string(p); }
    void step() override {
        calls += 's';
        ++steps;
    }
};

} // namespace mirovant::test
