// Unblended rows onto the back buffer, and the runs of a picture's rows found once at load.
#include "rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "simd.h"

namespace gamelib::detail {

namespace {

// Draws unblended pictures row by row, using a list of runs worked out beforehand so that empty
// stretches are passed over. find_runs sorts each row's non-zero pixels into runs that can be
// copied, copied with gaps or blended; draw_runs later clips each run to the screen and picks the
// matching row routine. Those routines let AVX2 take whole groups of eight where the processor has
// it, then finish with groups of four and single pixels. copy_rows serves opaque pictures, which
// need no runs. Callers own all the buffers, and starts and runs must come from the same pixels
// that are drawn.
void over_row_sse2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i ones = _mm_set1_epi16(0xff);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i a = _mm_and_si128(s, alpha);
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha));
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a, zero));
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (opaque == 0xffff) {
            _mm_storeu_si128(out, s);
            continue;
        }
        // Alpha 0 alone is not enough to skip: a premultiplied pixel with alpha 0 but some colour
        // still adds that colour.
        if (clear == 0xffff && _mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
        const __m128i d = _mm_loadu_si128(out);
        const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        // XOR with 255 gives 255 - alpha. For alpha 128 the weight is 127, so a screen value of
        // 200 keeps 100, and a source value of 60 brings it to 160.
        const __m128i rlo = mul_un8x8(dlo, _mm_xor_si128(alpha_lanes(slo), ones));
        const __m128i rhi = mul_un8x8(dhi, _mm_xor_si128(alpha_lanes(shi), ones));
        _mm_storeu_si128(out, _mm_adds_epu8(s, _mm_packus_epi16(rlo, rhi)));
    }
    for (; i < n; ++i) {
        const std::uint32_t p = src[i];
        const std::uint32_t a = p >> 24;
        if (a == 255) dst[i] = p;
        else if (p != 0) dst[i] = over_pixel(dst[i], (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, a);
    }
}

// Sprites' runs are short: four pixels a move, the last move overlapping, beats a call to
// memcpy there.
inline void copy_pixels(std::uint32_t* dst, const std::uint32_t* src, int n) {
    if (n > 32) {
        std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
        return;
    }
    // Below four pixels the overlapping last move would start before the run, so these go one by
    // one.
    if (n < 4) {
        for (int i = 0; i < n; ++i) dst[i] = src[i];
        return;
    }
    auto move4 = [&](int i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    };
    // For n = 10 the moves start at 0 and 4 and the last at 6; pixels 6 and 7 are written twice
    // with the same values, which a plain copy allows.
    for (int i = 0; i + 4 < n; i += 4) move4(i);
    move4(n - 4);
}

// Keyed pictures hold only alpha 0 (black) and 255: drawing one copies its non-black pixels.
void keyed_row_sse2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i clear = _mm_cmpeq_epi32(s, zero);
        const int m = _mm_movemask_epi8(clear);
        if (m == 0xffff) continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (m != 0) {
            const __m128i d = _mm_loadu_si128(out);
            // Takes the screen's pixel where the source is 0 and the source's elsewhere.
            _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, s)));
        } else {
            _mm_storeu_si128(out, s);
        }
    }
    for (; i < n; ++i)
        if (src[i] != 0) dst[i] = src[i];
}

void keyed_row(std::uint32_t* dst, const std::uint32_t* src, int n) {
    // The AVX2 part returns a multiple of eight and SSE2 goes on from there: of 22 pixels it does
    // 16, leaving one group of four and two singles.
    const int done = n >= 8 && have_avx2() ? keyed_row_avx2(dst, src, n) : 0;
    keyed_row_sse2(dst + done, src + done, n - done);
}

}  // namespace

void over_row(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const int done = n >= 8 && have_avx2() ? over_row_avx2(dst, src, n) : 0;
    over_row_sse2(dst + done, src + done, n - done);
}

// Runs closer than this are one run: skipping transparent pixels eight at a time costs less
// than starting another run.
constexpr int shortest_gap = 32;

// Meant for non-zero pixels: find_runs steps over zeros before asking.
RunKind kind_of(std::uint32_t pixel) { return pixel >> 24 == 255 ? RunKind::Copy : RunKind::Over; }

// The kind that draws both: Over takes in everything, Keyed takes in Copy with gaps.
RunKind joined(RunKind a, RunKind b) {
    // Two Copy runs cannot join as Copy, because the zeros in the gap would be copied over the
    // screen.
    if (a == RunKind::Over || b == RunKind::Over) return RunKind::Over;
    return RunKind::Keyed;
}

// With both pointers null it only counts. Otherwise starts needs h + 1 entries and runs as many as
// the counting pass returned.
int find_runs(const std::uint32_t* pixels, int w, int h, std::uint32_t* starts, PixelRun* runs) {
    int count = 0;
    int limit = 0;  // where the last run of the row ended, widened
    // Runs that skip or blend are widened over transparent pixels to whole groups of eight, so
    // that their pixels go through the eight-wide paths without a tail.
    auto emit = [&](PixelRun run) {
        // Copy runs stay exact, as widening would copy transparent pixels too.
        if (run.kind != RunKind::Copy) {
            // A run of 13 becomes 16: from 100 to 113 it grows to 116, or in a picture 114 wide it
            // ends at 114 and begins at 98. In a picture narrower than eight, limit stops begin at
            // 0 and the run stays shorter.
            const int want = (run.end - run.begin + 7) & ~7;
            run.end = std::min(w, run.begin + want);
            run.begin = std::max(limit, run.end - want);
        }
        limit = run.end;
        if (runs != nullptr) runs[count] = run;
        ++count;
    };
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * w;
        // Noted before the row's runs are found, so an empty row has the same start as the next.
        if (starts != nullptr) starts[y] = static_cast<std::uint32_t>(count);
        PixelRun run{0, 0, RunKind::Copy};
        bool open = false;
        limit = 0;
        for (int x = 0; x < w;) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const int begin = x;
            RunKind kind = RunKind::Copy;
            for (; x < w && row[x] != 0; ++x)
                if (kind_of(row[x]) == RunKind::Over) kind = RunKind::Over;
            // Runs 0 to 10 and 30 to 40 have a gap of 20 and become one run, 0 to 40; a second run
            // starting at 42 stays apart.
            if (open && begin - run.end < shortest_gap) {
                run = PixelRun{run.begin, x, joined(run.kind, kind)};  // the gap between is drawn too
                continue;
            }
            if (open) emit(run);
            run = PixelRun{begin, x, kind};
            open = true;
        }
        if (open) emit(run);
    }
    // One entry past the last row, so that starts[r + 1] also ends row h - 1.
    if (starts != nullptr) starts[h] = static_cast<std::uint32_t>(count);
    return count;
}

void find_runs(const std::uint32_t* pixels, int w, int h, std::vector<std::uint32_t>& starts,
               std::vector<PixelRun>& runs) {
    // The counting pass sizes the vectors exactly before the second pass writes through their raw
    // pointers.
    runs.resize(static_cast<std::size_t>(find_runs(pixels, w, h, nullptr, nullptr)));
    starts.resize(static_cast<std::size_t>(h) + 1);
    find_runs(pixels, w, h, starts.data(), runs.data());
}

void draw_runs(std::uint32_t* screen, const std::uint32_t* src, int stride, const std::uint32_t* starts,
               const PixelRun* runs, int x, int y, int w, int h) {
    const int x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int x2 = std::min(x + w, width), y2 = std::min(y + h, height);
    if (x1 >= x2 || y1 >= y2) return;
    for (int row = y1; row < y2; ++row) {
        const int r = row - y;
        const std::uint32_t* from = src + static_cast<std::ptrdiff_t>(r) * stride;
        std::uint32_t* to = screen + row * width;
        for (std::uint32_t i = starts[r]; i < starts[r + 1]; ++i) {
            const PixelRun& run = runs[i];
            // Runs are in picture columns. With x = -5, a run from 2 to 12 covers screen columns 0
            // to 7 and reads from picture column 5.
            const int b = std::max(run.begin + x, x1), e = std::min(run.end + x, x2);
            if (b >= e) {
                // Stopping here relies on each row's runs being in order from left to right.
                if (run.begin + x >= x2) break;  // the rest of the row is right of the screen
                continue;
            }
            switch (run.kind) {
                case RunKind::Copy: copy_pixels(to + b, from + (b - x), e - b); break;
                case RunKind::Keyed: keyed_row(to + b, from + (b - x), e - b); break;
                case RunKind::Over: over_row(to + b, from + (b - x), e - b); break;
            }
        }
    }
}

// Overwrites every pixel it covers, zeros included, so transparent pictures go through draw_runs
// instead.
void copy_rows(std::uint32_t* screen, const std::uint32_t* src, int stride, int x, int y, int w, int h) {
    const int x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int x2 = std::min(x + w, width), y2 = std::min(y + h, height);
    if (x1 >= x2 || y1 >= y2) return;
    for (int row = y1; row < y2; ++row)
        std::memcpy(screen + row * width + x1, src + static_cast<std::ptrdiff_t>(row - y) * stride + (x1 - x),
                    static_cast<std::size_t>(x2 - x1) * 4);
}

}  // namespace gamelib::detail
