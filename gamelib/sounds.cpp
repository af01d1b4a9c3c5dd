// Sound effects: WAV files decoded by SDL and converted once to the device's format; each sound
// owns a few playback buffers that start_sound takes in turn.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "call_hooks.h"
#include "file_checks.h"
#include "gamelib.h"
#include "headless.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

// Samples are interleaved 16-bit values in the device's format, and a frame is one value per
// channel. next is the buffer the coming start will use and stays in 0 .. buffers - 1.
struct Sound {
    std::vector<std::int16_t> samples;
    int frames = 0;
    int buffers = 1;
    int next = 0;
    int length_ms = 0;
};

// A handle is an index in here. Sounds are appended and dropped together, so an index keeps its
// meaning until free_all_sounds, and the unique_ptr keeps a Sound at its address while the vector
// grows.
std::vector<std::unique_ptr<Sound>> sounds;

Sound* find_sound(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= sounds.size()) return nullptr;
    return sounds[static_cast<std::size_t>(handle)].get();
}

// Fills sound and returns true, or sets the error text and returns false. Once SDL_LoadWAV_RW has
// succeeded, data must be freed on each way out.
bool decode_wav(const char* path, Sound& sound) {
    std::vector<std::uint8_t> bytes;
    if (!read_game_file(path, bytes)) return false;
    std::string reason;
    if (!check_wav_chunks(bytes, reason)) {
        set_error(std::string(path) + ": " + reason);
        return false;
    }
    // A data chunk shorter than its header says is a broken file, not a shorter sound.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    // SDL reads straight from bytes, so the vector has to outlive the load. The 1 passed to
    // SDL_LoadWAV_RW makes it close rw, even when it fails.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &data, &length) == nullptr) {
        set_error(std::string(path) + ": " + SDL_GetError());
        return false;
    }
    // Bytes for one sample in every channel: 16-bit stereo gives 2 * 2 = 4.
    int frame_bytes = (SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    // A few bytes at a rate of 1 Hz would still become gigabytes at the device's rate.
    if (spec.freq <= 0 || frame_bytes <= 0) {
        set_error(std::string(path) + ": no sample format");
        SDL_FreeWAV(data);
        return false;
    }
    // Compares frames with frames, before the conversion buffer is allocated. The division relies
    // on the check above having ruled out a frame of zero bytes.
    if (static_cast<std::int64_t>(length / static_cast<Uint32>(frame_bytes)) > max_sound_seconds * spec.freq) {
        set_error(std::string(path) + ": sound too long (over " + std::to_string(max_sound_seconds) + " seconds)");
        SDL_FreeWAV(data);
        return false;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, audio_channels, audio_rate) < 0) {
        set_error(std::string(path) + ": " + SDL_GetError());
        SDL_FreeWAV(data);
        return false;
    }
    // A frame cut off at the end is dropped, since the conversion expects whole frames: 10 bytes
    // of 4-byte frames become 8.
    length -= length % static_cast<Uint32>(frame_bytes);
    if (length == 0) {
        set_error(std::string(path) + ": no samples");
        SDL_FreeWAV(data);
        return false;
    }
    // SDL_ConvertAudio works in place and may need len_mult times the input size on the way, so
    // the buffer is made that large first.
    std::vector<std::uint8_t> work(static_cast<std::size_t>(length) * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(work.data(), data, length);
    SDL_FreeWAV(data);
    int converted = static_cast<int>(length);
    // When the formats already match, the bytes are used as they are and converted stays at
    // length.
    if (cvt.needed) {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) != 0) {
            set_error(std::string(path) + ": " + SDL_GetError());
            return false;
        }
        converted = cvt.len_cvt;
    }
    int frame_size = static_cast<int>(sizeof(std::int16_t)) * audio_channels;
    sound.frames = converted / frame_size;
    if (sound.frames <= 0) {
        set_error(std::string(path) + ": no samples");
        return false;
    }
    sound.samples.resize(static_cast<std::size_t>(sound.frames) * audio_channels);
    std::memcpy(sound.samples.data(), work.data(), sound.samples.size() * sizeof(std::int16_t));
    // Rounded up, so a single frame still counts as 1 ms or more. The product is taken in long
    // long because frames * 1000 leaves the int range above 2,147,483 frames.
    sound.length_ms = static_cast<int>((static_cast<long long>(sound.frames) * 1000 + audio_rate - 1) / audio_rate);
    return true;
}

}  // namespace

void free_all_sounds() {
    // play_buffer was given pointers into the samples, so playback is stopped and the device told
    // to forget the sounds before clear releases that memory.
    if (Device* d = device()) {
        for (std::size_t s = 0; s < sounds.size(); ++s)
            for (int b = 0; b < sounds[s]->buffers; ++b) d->stop_buffer(static_cast<int>(s), b);
        d->forget_sounds();
    }
    sounds.clear();
}

}  // namespace gamelib::detail

using namespace gamelib::detail;
using gamelib::Device;

// Handles start again from 0 after this.
int delete_all_sounds(int) {
    free_all_sounds();
    return 0;
}

SoundHandle load_sound_file(const char* path, int buffer_count, int) {
    if (!running()) return -1;
    auto sound = std::make_unique<Sound>();
    // A count of zero or less becomes one buffer, which start_sound's rotation needs. A file that
    // fails to decode adds nothing, so it uses up no handle.
    sound->buffers = buffer_count > 0 ? buffer_count : 1;
    if (!decode_wav(path, *sound)) return -1;
    sounds.push_back(std::move(sound));
    return static_cast<SoundHandle>(sounds.size()) - 1;
}

int start_sound(SoundHandle handle, int play_type, int) {
    Device* d = device();
    Sound* sound = find_sound(handle);
    if (d == nullptr || sound == nullptr) return -1;
    gamelib::detail::call_hook({gamelib::Call::StartSound, false, 0, handle, play_type});
    int buffer = sound->next;
    // With 3 buffers the starts use 0, 1, 2, 0, so a fourth start takes over the first one's
    // buffer.
    if (++sound->next == sound->buffers) sound->next = 0;
    note_sound(handle, play_type);
    // A buffer's new play replaces what it was playing, on either device.
    gamelib::Pcm pcm{sound->samples.data(), sound->frames};
    d->play_buffer(handle, buffer, pcm, play_type == 3);
    // Type 0 returns after waiting for this buffer, with the rounded-up length passed along; the
    // closing hook call therefore comes after the wait.
    if (play_type == 0) d->wait_for_buffer(handle, buffer, sound->length_ms);
    gamelib::detail::call_hook({gamelib::Call::StartSound, true, 0, handle, play_type});
    return 0;
}

int halt_sound(SoundHandle handle) {
    Device* d = device();
    Sound* sound = find_sound(handle);
    if (d == nullptr || sound == nullptr) return -1;
    // Noted as -1 in the place where start_sound passes the play type. next is left alone, so a
    // later start carries on the rotation.
    note_sound(handle, -1);
    for (int b = 0; b < sound->buffers; ++b) d->stop_buffer(handle, b);
    return 0;
}

// An unknown handle gives 0, not an error.
int headless::sound_length_ms(SoundHandle handle) {
    Sound* sound = find_sound(handle);
    return sound != nullptr ? sound->length_ms : 0;
}
