#include "frame_clock.h"

#include <algorithm>
#include <cmath>

namespace gamelib {

Clock::time_point TickClock::tick(long long n) const {
    // n * 1e9 / rate in whole nanoseconds from the origin: exact for any number of ticks.
    const long long ns = n / rate_ * 1000000000LL + (n % rate_) * 1000000000LL / rate_;
    return origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

Clock::time_point TickClock::next_after(Clock::time_point now) const {
    if (now < origin_) return origin_;
    const long long since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - origin_).count();
    long long n = static_cast<long long>(static_cast<double>(since) * rate_ / 1e9);
    // The estimate may land one tick either side of the truth.
    while (n > 0 && tick(n) > now) --n;
    while (tick(n) <= now) ++n;
    return tick(n);
}

VsyncCheck::Verdict VsyncCheck::presented(Clock::time_point when) {
    if (verdict_ != Verdict::Undecided) return verdict_;
    if (have_last_) gaps_ms_[gaps_++] = std::chrono::duration<double, std::milli>(when - last_).count();
    last_ = when;
    have_last_ = true;
    if (gaps_ < gaps_needed) return verdict_;

    // The median ignores a frame or two held up by loading or by the window manager.
    std::array<double, gaps_needed> sorted = gaps_ms_;
    std::nth_element(sorted.begin(), sorted.begin() + gaps_needed / 2, sorted.end());
    const double median = sorted[gaps_needed / 2];
    const double two_blanks = 2000.0 / rate_;
    verdict_ = std::fabs(median - two_blanks) <= two_blanks * 0.05 ? Verdict::Blocks : Verdict::DoesNotBlock;
    return verdict_;
}

}  // namespace gamelib
