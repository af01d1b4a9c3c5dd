// Keyed copies and premultiplied OVER eight pixels a turn, for processors with AVX2. Built with
// -mavx2: called only after have_avx2() said yes.
#include <immintrin.h>

#include "rows.h"
#include "simd.h"

namespace gamelib::detail {

// Handles whole groups of eight and returns how many pixels that was, leaving the rest to the
// caller: for n = 22 both routines return 16. Groups of zeros are skipped and fully opaque ones
// stored without reading the screen; only mixed groups need both. Loads and stores are unaligned,
// so a run may begin at any pixel.
int keyed_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i clear = _mm256_cmpeq_epi32(s, zero);
        const unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(clear));
        if (m == 0xffffffffu) continue;
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        // A blend rather than a masked store, which is slow on some processors.
        if (m != 0) _mm256_storeu_si256(out, _mm256_blendv_epi8(s, _mm256_loadu_si256(out), clear));
        else _mm256_storeu_si256(out, s);
    }
    return i;
}

int over_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i ones = _mm256_set1_epi16(0xff);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i a = _mm256_and_si256(s, alpha);
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alpha))) == 0xffffffffu) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        // The whole pixel must be 0, as colour with alpha 0 still adds light.
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero))) == 0xffffffffu) continue;
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        // Each screen channel is weighted by 255 - alpha, which the XOR gives.
        const __m256i rlo = mul_un8x8x(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(alpha_lanesx(slo), ones));
        const __m256i rhi = mul_un8x8x(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(alpha_lanesx(shi), ones));
        // Unpacking and packing both work within 128-bit halves, so the pixels return to their
        // order; the add stops at 255.
        _mm256_storeu_si256(out, _mm256_adds_epu8(s, _mm256_packus_epi16(rlo, rhi)));
    }
    return i;
}

}  // namespace gamelib::detail
