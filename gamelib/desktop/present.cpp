// The desktop device's present: the frame scaled by a whole factor onto the window, shown on
// the display's 60 Hz vertical blank where vsync proves to block at 60 Hz, else on the next
// tick of the device's own 60 Hz clock.
#include <algorithm>
#include <cstring>

#include "desktop_device.h"
#include "display_probe.h"

namespace gamelib {

namespace {

bool display_runs_at(SDL_Window* window, int rate) {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return false;
    return mode.refresh_rate >= rate - 1 && mode.refresh_rate <= rate + 1;
}

}  // namespace

bool DesktopDevice::open_presenter(std::string& error) {
    ticks_ = TickClock(refresh_rate_);
    vsync_check_ = VsyncCheck(refresh_rate_);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Software GL would cost a GL context at start-up and the CPU a textured quad per frame:
    // X11 shares the window surface with the server through MIT-SHM instead.
    if (!x11_offers_only_software_gl(window_)) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_ && renderer_is_software(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (!renderer_) {
        // SDL would otherwise back the surface with a renderer of its own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        frame_.assign(static_cast<size_t>(width_) * height_, 0);
        server_borders_ = x11_black_background(window_);
        surface_changed();
        if (surface_) {
            start_clearing_picture();
            return true;
        }
        // No window surface from the system itself (Wayland): any renderer, then.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            error = SDL_GetError();
            return false;
        }
    }
    // Whole factors only, centred, black around: every game pixel the same size.
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_,
                                 height_);
    if (!texture_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_RendererInfo info;
    vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
             display_runs_at(window_, refresh_rate_);
    if (!vsync_) SDL_RenderSetVSync(renderer_, 0);
    return true;
}

// A new full-screen surface costs a page fault per 4 KiB at its first write, some
// milliseconds in all: a thread takes them while the game loads, blacking the picture's area.
void DesktopDevice::start_clearing_picture() {
    clearer_ = SDL_CreateThread(
        [](void* data) {
            auto* device = static_cast<DesktopDevice*>(data);
            const SDL_Surface* s = device->surface_;
            const PictureRect& r = device->picture_;
            if (s->format->BytesPerPixel != 4) return 0;
            const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, s->w);
            const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, s->h);
            for (int y = y0; y < y1 && x0 < x1; ++y)
                std::memset(static_cast<Uint8*>(s->pixels) + static_cast<long>(y) * s->pitch + x0 * 4, 0,
                            static_cast<size_t>(x1 - x0) * 4);
            return 0;
        },
        "picture clearer", this);
}

void DesktopDevice::await_clearing() {
    if (clearer_) SDL_WaitThread(clearer_, nullptr);
    clearer_ = nullptr;
}

void DesktopDevice::close_presenter() {
    await_clearing();
    if (staging_) SDL_FreeSurface(staging_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    staging_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    surface_ = nullptr;  // the window's own
    vsync_ = false;
}

// The window surface is new after a resize: fetch it, black its borders, place the picture.
void DesktopDevice::surface_changed() {
    await_clearing();  // the old surface goes
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return;
    picture_ = whole_factor_fit(surface_->w, surface_->h, width_, height_);
    if (surface_->format->format != SDL_PIXELFORMAT_RGB888 && !staging_) {
        staging_ = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), width_, height_, 32,
                                                      width_ * 4, SDL_PIXELFORMAT_RGB888);
    }
    // The server paints the borders: the surface's border pixels are never touched or sent.
    if (server_borders_) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    whole_surface_ = true;
}

void DesktopDevice::redraw() {
    if (renderer_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return;
    }
    if (!surface_) return;
    await_clearing();
    if (surface_->format->format == SDL_PIXELFORMAT_RGB888) {
        scale_whole(frame_.data(), width_, height_, surface_->pixels, surface_->pitch, surface_->w,
                    surface_->h, picture_);
    } else if (staging_) {
        SDL_Rect to{picture_.x, picture_.y, picture_.w, picture_.h};
        SDL_BlitScaled(staging_, nullptr, surface_, &to);
    }
    // The borders go to the display once; after that only the picture changes.
    if (whole_surface_) {
        SDL_UpdateWindowSurface(window_);
        whole_surface_ = false;
        return;
    }
    const SDL_Rect shown{std::max(picture_.x, 0), std::max(picture_.y, 0),
                         std::min(picture_.w, surface_->w), std::min(picture_.h, surface_->h)};
    SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
}

void DesktopDevice::wait_for_tick() {
    const auto now = Clock::now();
    // A frame long past its tick (after loading or a blocking wait) is shown at once and the
    // grid starts again from it; the ordinary frame stays on the grid.
    if (!ticks_.started() || now - shown_ > 2 * ticks_.period()) {
        ticks_.start(now);
    } else {
        wait_until(ticks_.next_after(now));
    }
}

void DesktopDevice::present(const std::uint32_t* pixels) {
    hand_sounds_to_mixer();
    if (!pixels || (!texture_ && !surface_)) return;
    if (renderer_) {
        SDL_UpdateTexture(texture_, nullptr, pixels, width_ * static_cast<int>(sizeof(std::uint32_t)));
    } else {
        std::memcpy(frame_.data(), pixels, frame_.size() * sizeof(std::uint32_t));
    }
    redraw_pending_ = false;  // this frame is the redraw
    if (!vsync_) wait_for_tick();
    redraw_pending_ = false;
    redraw();
    shown_ = Clock::now();
    if (vsync_ && vsync_check_.presented(Clock::now()) == VsyncCheck::Verdict::DoesNotBlock) {
        // A compositor or driver that ignores the request: keep time ourselves.
        SDL_RenderSetVSync(renderer_, 0);
        vsync_ = false;
    }
}

}  // namespace gamelib
