/*
 * Keeps a table of growing, fading waves, each drawn as two textured squares around one centre.
 * spawn_shock_wave claims a slot and fixes both orientations for the wave's whole life;
 * update_shock_waves first ages the active waves and then, in a second pass, turns those still
 * running into triangles.
 */
#include "shock_wave.h"

#include <algorithm>

namespace {

constexpr int start_life = 300;
// A wave is drawn for 60 updates, with life going from 295 down to 0; the 61st takes it to -5 and
// frees the slot.
constexpr int life_step = 5;
constexpr float start_size = 16.0f;
// Growth comes before drawing, so the first picture has size 18 and the 60th has 136.
constexpr float size_step = 2.0f;

bool is_zero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A zero vector has no direction: normalising it would fill the row with NaN, so it stays zero.
void normalize_unless_zero(Vector3* row) {
    if (!is_zero(*row)) normalize_vector(row, row);
}

// A direction parallel to the up vector leaves the tilted square without rows to span it.
bool spans_a_square(const Basis& basis) { return !is_zero(basis[0]) && !is_zero(basis[1]); }

int draw_random_component() { return random_up_to(1000) - 500; }

struct Corner {
    float a, b, u, v;
};
constexpr Corner corners[4] = {
    {-1.0f, +1.0f, 0.0f, 0.0f},
    {+1.0f, +1.0f, 1.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, 1.0f},
    {+1.0f, -1.0f, 1.0f, 1.0f},
};
// Two triangles per square: (0, 1, 2) and (3, 2, 1).
constexpr int vertex_corners[6] = {0, 1, 2, 3, 2, 1};

void build_square(TexturedVertex* out, const Basis& basis, float s, float ox, float oy) {
    TexturedVertex made[4];
    for (int i = 0; i < 4; ++i) {
        Vector3 p;
        // The third weight is 0, so the square lies in the plane of rows 0 and 1, and row 2 has no
        // effect on it.
        transform_by_basis(&p, &basis, corners[i].a * s, corners[i].b * s, 0.0f);
        made[i] = TexturedVertex{p.x + ox, p.y + oy, p.z, 255, 255, 255, 255, corners[i].u, corners[i].v};
    }
    for (int i = 0; i < 6; ++i) out[i] = made[vertex_corners[i]];
}

}  // namespace

void build_basis(Basis* out, const Vector3* direction, const Vector3* up) {
    Vector3 chosen_up;
    if (up != nullptr) {
        chosen_up = *up;
    } else if (direction->x == 0.0f && direction->y == 1.0f && direction->z == 0.0f) {
        chosen_up = Vector3{1.0f, 0.0f, 0.0f};
    } else {
        chosen_up = Vector3{0.0f, 1.0f, 0.0f};
    }
    Basis& basis = *out;
    cross_vectors(&basis[0], &chosen_up, direction);
    // Built from the direction and row 0, so it is at right angles to both; scaling to unit length
    // can wait, as it does not change where a row points.
    cross_vectors(&basis[1], direction, &basis[0]);
    normalize_unless_zero(&basis[0]);
    normalize_unless_zero(&basis[1]);
    basis[2] = *direction;
    normalize_unless_zero(&basis[2]);
}

void transform_by_basis(Vector3* out, const Basis* basis, float a, float b, float c) {
    const Basis& m = *basis;
    out->x = a * m[0].x + b * m[1].x + c * m[2].x;
    out->y = a * m[0].y + b * m[1].y + c * m[2].y;
    out->z = a * m[0].z + b * m[1].z + c * m[2].z;
}

void spawn_shock_wave(int cx, int cy) {
    if (game.shock_wave_count >= shock_wave_slots) return;
    ShockWave* wave = nullptr;
    for (ShockWave& candidate : game.shock_waves) {
        if (candidate.active != 1) {
            wave = &candidate;
            break;
        }
    }
    if (wave == nullptr) return;  // the count disagrees with the table: start nothing

    ++game.shock_wave_count;
    wave->active = 1;
    wave->size = start_size;
    wave->cx = cx;
    wave->cy = cy;
    wave->life = start_life;

    Vector3 direction;
    // All three components can come out as 0, which gives no direction, so the whole set is drawn
    // again.
    do {
        direction.x = static_cast<float>(draw_random_component());
        direction.y = static_cast<float>(draw_random_component());
        direction.z = static_cast<float>(draw_random_component());
    } while (is_zero(direction));
    build_basis(&wave->basis_a, &direction, nullptr);

    // With y as the up vector this gives the rows (1, 0, 0), (0, 1, 0) and (0, 0, 1), so the
    // second square is not tilted at all.
    const Vector3 facing_eye{0.0f, 0.0f, 1.0f};
    build_basis(&wave->basis_b, &facing_eye, nullptr);
}

void update_shock_waves() {
    for (ShockWave& wave : game.shock_waves) {
        if (wave.active != 1) continue;
        wave.size += size_step;
        // life equals its starting value only on a wave's first update, so the sound starts once;
        // the test has to stay ahead of the subtraction.
        if (wave.life == start_life) start_sound(game.shock_wave_sound, 1, 1);
        wave.life -= life_step;
        if (wave.life < 0) {
            --game.shock_wave_count;
            wave.active = 0;
        }
    }

    for (const ShockWave& wave : game.shock_waves) {
        if (wave.active != 1) continue;
        // The first nine updates, life 295 to 255, all draw at 255; after that the strength drops
        // by 5 each time.
        set_blend_mode(2, std::min(wave.life, 255));
        const float s = wave.size;
        const float ox = static_cast<float>(wave.cx);
        // Turns a y measured from the top of the screen into one measured from the bottom: 64
        // becomes 176.
        const float oy = static_cast<float>(240 - wave.cy);

        TexturedVertex list[12];
        build_square(&list[0], wave.basis_a, s, ox, oy);
        build_square(&list[6], wave.basis_b, s, ox, oy);
        // The flat square sits in the second half of the list, so it can be drawn alone when the
        // tilted one has collapsed.
        if (spans_a_square(wave.basis_a)) {
            draw_textured_triangles(list, 4, game.shock_wave_image, 0);
        } else {
            draw_textured_triangles(&list[6], 2, game.shock_wave_image, 0);
        }
    }
}
