#pragma once
// The progress interface the core reports its long operations through.

namespace mirovant {

// A progress bar with range 0..100. step() advances by one and never passes 100, never wraps.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setPosition(int position) = 0;
    virtual void step() = 0;
};

// A sink that shows nothing.
class NullProgress final : public ProgressSink {
public:
    void setPosition(int) override {}
    void step() override {}
};

} // namespace mirovant
