// The first blast frame's 998 stretched draws alone, through our library, through pixman's own
// composite (OVER, bilinear, one call a sprite) and through SDL2's software renderer.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <string>
#include <vector>

#include "frame_timing.h"
#include "headless.h"
#include "internal.h"
#include "scenes.h"

namespace {

// The blast frame's places and picture, for drawing the same 998 pictures elsewhere.
struct Blasts {
    std::vector<SDL_Rect> places;
    int first_frame = -1;
};

Blasts blast_draws() {
    bench::start_headless();
    bench::build_first_blast_frame();
    Blasts blasts;
    for (const Effect& f : game.effects)
        if (f.alive && f.counter == 0) blasts.places.push_back(SDL_Rect{f.x, f.y, f.w, f.h});
    blasts.first_frame = game.explosion_frames[0];
    return blasts;
}

// The first explosion frame as 0x00RRGGBB pixels, read back from our own unscaled draw.
std::vector<std::uint32_t> first_frame_pixels(const Blasts& blasts, int& w, int& h) {
    get_image_size(blasts.first_frame, &w, &h);
    set_blend_mode(0, 255);
    clear_draw_target();
    draw_image(0, 0, blasts.first_frame, 0);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(headless::pixel(x, y));
    return pixels;
}

// Ours: the stretch is made once in the frame (the blasts share one size), as in the game.
void BM_BlastDrawsOurs(benchmark::State& state) {
    const Blasts blasts = blast_draws();
    set_blend_mode(0, 255);
    bench::FrameTimer timer(state);
    for (auto _ : state) {
        gamelib::detail::forget_scaled_images();
        timer.time([&] {
            clear_draw_target();
            for (const SDL_Rect& r : blasts.places)
                draw_image_stretched(r.x, r.y, r.x + r.w, r.y + r.h, blasts.first_frame, 1);
        });
    }
    state.counters["draws"] = static_cast<double>(blasts.places.size());
}

void BM_BlastDrawsPixman(benchmark::State& state) {
    const Blasts blasts = blast_draws();
    int w = 0, h = 0;
    std::vector<std::uint32_t> texels = first_frame_pixels(blasts, w, h);
    for (std::uint32_t& p : texels) p = p == 0 ? 0 : 0xff000000u | p;  // black keyed, premultiplied
    std::vector<std::uint32_t> screen(320 * 240);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, texels.data(), w * 4);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, 320, 240, screen.data(), 320 * 4);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    const pixman_color_t black{0, 0, 0, 0xffff};
    const pixman_box32_t whole{0, 0, 320, 240};
    bench::FrameTimer timer(state);
    for (auto _ : state) {
        timer.time([&] {
            pixman_image_fill_boxes(PIXMAN_OP_SRC, target, &black, 1, &whole);
            int scaled_w = 0, scaled_h = 0;
            for (const SDL_Rect& r : blasts.places) {
                if (r.w != scaled_w || r.h != scaled_h) {  // the blasts share one size: set once
                    pixman_transform_t scale;
                    pixman_transform_init_scale(&scale, pixman_int_to_fixed(w) / r.w, pixman_int_to_fixed(h) / r.h);
                    pixman_image_set_transform(source, &scale);
                    scaled_w = r.w, scaled_h = r.h;
                }
                pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
            }
        });
    }
    state.counters["draws"] = static_cast<double>(blasts.places.size());
    pixman_image_unref(target);
    pixman_image_unref(source);
}

// The first explosion frame as a texture made from a colour-keyed surface, linear scale mode,
// onto a 320 x 240 surface.
void BM_BlastDrawsSdlSoftware(benchmark::State& state) {
    const Blasts blasts = blast_draws();
    const std::string sheet_path = bench::savedata_dir() + "/bakuhatu.bmp";
    SDL_Surface* sheet = SDL_LoadBMP(sheet_path.c_str());
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGB888);
    if (sheet == nullptr || target == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Rect first{0, 0, 32, 32};
    SDL_BlitSurface(sheet, &first, frame, nullptr);
    SDL_SetColorKey(frame, SDL_TRUE, SDL_MapRGB(frame->format, 0, 0, 0));
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTextureFromSurface(renderer, frame) : nullptr;
    if (texture == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    const SDL_Rect source{0, 0, 32, 32};
    bench::FrameTimer timer(state);
    for (auto _ : state) {
        timer.time([&] {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            for (const SDL_Rect& r : blasts.places) SDL_RenderCopy(renderer, texture, &source, &r);
            SDL_RenderFlush(renderer);
        });
    }
    state.counters["draws"] = static_cast<double>(blasts.places.size());
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(frame);
    SDL_FreeSurface(target);
    SDL_FreeSurface(sheet);
}

}  // namespace

FRAME_BENCHMARK(BM_BlastDrawsOurs);
FRAME_BENCHMARK(BM_BlastDrawsPixman);
FRAME_BENCHMARK(BM_BlastDrawsSdlSoftware);
