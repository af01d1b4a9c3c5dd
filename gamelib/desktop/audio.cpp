// The desktop device's sounds: SDL2_mixer, one mixer channel for each buffer of each sound.
#include <algorithm>
#include <cstdio>

#include "desktop_device.h"

namespace gamelib {

namespace {
constexpr int mixer_chunk_frames = 1024;
// The sounds' share of full scale: three copies each of a shot and an explosion (our sounds peak
// at 0.4) over the loudest music still stay below it. The music's gain is set to match.
constexpr int sound_volume = 38;  // of MIX_MAX_VOLUME
}  // namespace

void DesktopDevice::open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "korvandel: playing without sound: %s\n", SDL_GetError());
        return;
    }
    // No format changes allowed: the sounds are already in this format and the mixer
    // converts to whatever the hardware wants.
    if (Mix_OpenAudioDevice(audio_rate, AUDIO_S16SYS, audio_channels, mixer_chunk_frames, nullptr, 0) !=
        0) {
        std::fprintf(stderr, "korvandel: playing without sound: %s\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    audio_ = true;
    channels_allocated_ = Mix_AllocateChannels(32);
    Mix_Volume(-1, sound_volume);
    channels_used_ = 0;
    pending_.reserve(64);

    open_music();
}

void DesktopDevice::close_audio() {
    await_audio();
    if (!audio_) return;
    synth_.reset();
    music_player_.stop_worker();
    forget_sounds();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ = false;
    music_ = false;
}

DesktopDevice::Slot* DesktopDevice::find_slot(int sound, int buffer) {
    const auto s = static_cast<std::size_t>(sound);
    const auto b = static_cast<std::size_t>(buffer);
    if (s >= slots_.size() || b >= slots_[s].size()) return nullptr;  // negatives wrap to huge
    Slot& slot = slots_[s][b];
    return slot.channel >= 0 ? &slot : nullptr;
}

DesktopDevice::Slot& DesktopDevice::slot_for(int sound, int buffer) {
    if (sound >= static_cast<int>(slots_.size())) slots_.resize(sound + 1);
    auto& buffers = slots_[sound];
    if (buffer >= static_cast<int>(buffers.size())) buffers.resize(buffer + 1);
    Slot& slot = buffers[buffer];
    if (slot.channel < 0) {
        if (channels_used_ >= channels_allocated_) {
            channels_allocated_ = Mix_AllocateChannels(channels_allocated_ * 2 + 8);
            Mix_Volume(-1, sound_volume);  // new channels start at full volume
        }
        slot.channel = channels_used_++;
    }
    return slot;
}

// A start or stop is only noted here; the mixer hears of it at the frame's present, or sooner
// when something needs its state. Only the last request of each buffer can be heard then, so a
// frame that starts one sound a thousand times costs the mixer no more than one start a buffer.
void DesktopDevice::play_buffer(int sound, int buffer, const Pcm& pcm, bool loop) {
    await_audio();
    if (!audio_ || sound < 0 || buffer < 0) return;
    Slot* known = find_slot(sound, buffer);
    Slot& slot = known ? *known : slot_for(sound, buffer);
    if (slot.pending == Pending::none) pending_.emplace_back(sound, buffer);
    slot.pending = loop ? Pending::loop : Pending::play;
    slot.pending_pcm = pcm;
    slot.asked = ++requests_;
}

void DesktopDevice::stop_buffer(int sound, int buffer) {
    await_audio();
    if (!audio_) return;
    Slot* slot = find_slot(sound, buffer);
    if (!slot) return;
    if (slot->pending == Pending::none) pending_.emplace_back(sound, buffer);
    slot->pending = Pending::stop;
    slot->asked = ++requests_;
}

void DesktopDevice::apply(Slot& slot) {
    const Pending request = slot.pending;
    slot.pending = Pending::none;
    if (request == Pending::none) return;
    Mix_HaltChannel(slot.channel);
    if (request == Pending::stop) return;
    slot.started = false;
    const Pcm& pcm = slot.pending_pcm;
    if (slot.chunk && (slot.samples != pcm.samples || slot.frames != pcm.frames)) {
        Mix_FreeChunk(slot.chunk);  // a quick-loaded chunk does not own the samples
        slot.chunk = nullptr;
    }
    if (!pcm.samples || pcm.frames <= 0) return;
    if (!slot.chunk) {
        auto* bytes = reinterpret_cast<Uint8*>(const_cast<std::int16_t*>(pcm.samples));
        slot.chunk = Mix_QuickLoad_RAW(bytes, static_cast<Uint32>(pcm.frames) * audio_channels * 2);
        slot.samples = pcm.samples;
        slot.frames = pcm.frames;
        if (!slot.chunk) return;
    }
    slot.started = Mix_PlayChannel(slot.channel, slot.chunk, request == Pending::loop ? -1 : 0) >= 0;
}

void DesktopDevice::hand_sounds_to_mixer() {
    if (pending_.empty()) return;
    // In the order of each buffer's last request, as the calls would have reached the mixer.
    std::sort(pending_.begin(), pending_.end(), [this](const auto& a, const auto& b) {
        return slots_[a.first][a.second].asked < slots_[b.first][b.second].asked;
    });
    for (const auto& [sound, buffer] : pending_) apply(slots_[sound][buffer]);
    pending_.clear();
}

bool DesktopDevice::buffer_playing(int sound, int buffer) {
    await_audio();
    if (!audio_) return false;
    hand_sounds_to_mixer();
    Slot* slot = find_slot(sound, buffer);
    return slot && Mix_Playing(slot->channel) != 0;
}

void DesktopDevice::wait_for_buffer(int sound, int buffer, int length_ms) {
    await_audio();
    const auto start = Clock::now();
    hand_sounds_to_mixer();
    Slot* slot = audio_ ? find_slot(sound, buffer) : nullptr;
    if (!slot || !slot->started) {
        // Silent: keep the game's timing as if the sound had played.
        wait_until(start + std::chrono::milliseconds(std::max(length_ms, 0)));
        return;
    }
    // The channel's end is the real end; the length only bounds a stalled audio device.
    const auto give_up = start + std::chrono::milliseconds(std::max(length_ms, 0) + 2000);
    while (Mix_Playing(slot->channel) && Clock::now() < give_up) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 2)) handle(event);
    }
}

void DesktopDevice::forget_sounds() {
    await_audio();
    if (audio_) Mix_HaltChannel(-1);
    pending_.clear();
    for (auto& buffers : slots_) {
        for (Slot& slot : buffers) {
            if (slot.chunk) Mix_FreeChunk(slot.chunk);
            slot.chunk = nullptr;
            slot.samples = nullptr;
            slot.frames = 0;
            slot.started = false;
            slot.pending = Pending::none;
        }
    }
}

}  // namespace gamelib
