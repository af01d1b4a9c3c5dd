// Textures made ready for the eight-pixel triangle spans.
#include <cstdint>
#include <immintrin.h>

#include "internal.h"
#include "simd.h"
#include "triangle_spans.h"

namespace gamelib::detail {

namespace {

// An additive call's strength goes into the texels once instead of into every pixel, and the
// quads are built beside them; both are kept for the next call with the same picture and
// strength (a shock wave's two squares, or waves fading together).
constexpr int ready_max = 130 * 130;  // padded texels: textures up to 128 x 128
alignas(32) std::uint32_t ready_texels[ready_max];
alignas(32) std::uint32_t ready_quads[ready_max * 4];

struct ReadyKey {
    const std::uint32_t* source;
    int w, h;
    std::uint32_t strength;
    unsigned generation;
    bool operator==(const ReadyKey&) const = default;
};
ReadyKey ready_key{};
unsigned texture_generation = 1;  // a new one whenever pictures are freed

}  // namespace

Texture make_ready(const Texture& tex, std::uint32_t& strength, bool fold) {
    const int pw = tex.w + 2, ph = tex.h + 2;
    if (!have_avx2() || pw * ph > ready_max) return tex;
    const std::uint32_t s = fold ? strength : 255;
    const ReadyKey key{tex.texels, tex.w, tex.h, s, texture_generation};
    if (!(key == ready_key)) {
        for (int i = 0; i < pw * ph; ++i) {
            const std::uint32_t p = tex.texels[i];
            ready_texels[i] = s == 255 ? p
                                       : (p & 0xff000000u) | (mul_un8((p >> 16) & 0xff, s) << 16) |
                                             (mul_un8((p >> 8) & 0xff, s) << 8) | mul_un8(p & 0xff, s);
        }
        auto* quad = reinterpret_cast<__m128i*>(ready_quads);
        for (int j = 0; j <= tex.h; ++j) {
            const std::uint32_t* upper = ready_texels + j * pw;
            const std::uint32_t* lower = upper + pw;
            for (int i = 0; i <= tex.w; ++i) {
                auto texel = [](std::uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); };
                const __m128i top = _mm_unpacklo_epi8(texel(upper[i]), texel(upper[i + 1]));
                const __m128i bottom = _mm_unpacklo_epi8(texel(lower[i]), texel(lower[i + 1]));
                _mm_storeu_si128(quad++, _mm_unpacklo_epi64(top, bottom));
            }
        }
        ready_key = key;
    }
    Texture out = tex;
    out.texels = ready_texels;
    out.quads = ready_quads;
    if (fold) strength = 255;
    return out;
}


void forget_ready_textures() { ++texture_generation; }

}  // namespace gamelib::detail
