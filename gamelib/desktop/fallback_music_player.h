// SDL_mixer's own MIDI playback, used when FluidSynth cannot be bound directly.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace gamelib {

// Loading a MIDI file builds a whole FluidSynth synth with its sound font (tens of ms), and
// freeing one takes a few ms: both happen on a worker so the frame is not held up. The
// worker starts the piece as soon as it is loaded, unless it was replaced or stopped meanwhile.
class FallbackMusicPlayer {
public:
    ~FallbackMusicPlayer() { stop_worker(); }

    bool start_worker();
    void stop_worker();
    void play(const std::string& path, const std::vector<std::uint8_t>& bytes);
    void refuse(const std::string& path, const char* reason);
    void stop();

private:
    void halt_locked();
    void run();
    void complain_locked(const std::string& path, const std::string& error);

    SDL_Thread* worker_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    unsigned generation_ = 0;
    bool pending_ = false;
    std::string pending_path_;
    std::vector<std::uint8_t> pending_bytes_;
    Mix_Music* playing_ = nullptr;       // owned; touched only under the mutex
    std::vector<Mix_Music*> to_free_;    // halted pieces the worker frees
    bool complained_ = false;
};

}  // namespace gamelib
