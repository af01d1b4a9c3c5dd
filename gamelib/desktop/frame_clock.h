// When the desktop device shows a frame: on a 60 Hz grid of its own, or on the display's
// vertical blank once the first presents prove that vsync blocks at 60 Hz.
#pragma once

#include <array>
#include <chrono>

namespace gamelib {

using Clock = std::chrono::steady_clock;

// Ticks at origin + n / rate, each computed from the origin so rounding never adds up.
class TickClock {
public:
    explicit TickClock(int rate = 60) : rate_(rate > 0 ? rate : 60) {}
    void start(Clock::time_point origin) { origin_ = origin; started_ = true; }
    bool started() const { return started_; }
    Clock::duration period() const {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1000000000LL / rate_));
    }
    // The first tick strictly after now; a late frame skips the ticks it missed.
    Clock::time_point next_after(Clock::time_point now) const;

private:
    Clock::time_point tick(long long n) const;

    int rate_;
    Clock::time_point origin_{};
    bool started_ = false;
};

// Watches the gaps between the first presents made with vsync on. The game's frame is a 20 ms
// wait and some drawing, so a vsync that blocks at 60 Hz shows each frame two blanks (33.3 ms)
// after the last; no blocking leaves the gaps near 20 ms, another refresh rate elsewhere.
class VsyncCheck {
public:
    enum class Verdict { Undecided, Blocks, DoesNotBlock };
    explicit VsyncCheck(int rate = 60) : rate_(rate > 0 ? rate : 60) {}
    Verdict presented(Clock::time_point when);
    Verdict verdict() const { return verdict_; }

    static constexpr int gaps_needed = 12;

private:
    int rate_;
    std::array<double, gaps_needed> gaps_ms_{};
    int gaps_ = 0;
    bool have_last_ = false;
    Clock::time_point last_{};
    Verdict verdict_ = Verdict::Undecided;
};

}  // namespace gamelib
