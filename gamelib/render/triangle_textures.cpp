// Textures made ready for the eight-pixel triangle spans: an additive call's strength folded
// into the texels, and the 2 x 2 quads that the bilinear samples read, kept while they serve.
#include <cstdint>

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
        build_ready_avx2(tex.texels, tex.w, tex.h, s, ready_texels, ready_quads);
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
