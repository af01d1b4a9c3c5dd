/*
 * Loops one piece of music at a time, with the slow loading and freeing done on a worker thread.
 * Callers leave a request under the mutex and wake the worker, which takes it, loads with the
 * mutex released, then locks again to start the piece. Every play or stop raises generation_,
 * which is how the worker recognises a load that has been overtaken.
 */
#include "fallback_music_player.h"

#include <cstdio>

namespace gamelib {

bool FallbackMusicPlayer::start_worker() {
    if (worker_) return true;
    quit_ = false;
    // An SDL thread, so SDL frees the error text it keeps per thread when it ends.
    worker_ = SDL_CreateThread(
        [](void* self) {
            static_cast<FallbackMusicPlayer*>(self)->run();
            return 0;
        },
        "music", this);
    return worker_ != nullptr;
}

void FallbackMusicPlayer::stop_worker() {
    if (!worker_) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // Makes a load still in progress outdated, so the worker queues it for freeing instead of
        // starting it.
        ++generation_;
    }
    wake_.notify_all();
    SDL_WaitThread(worker_, nullptr);
    worker_ = nullptr;
    // The worker has ended, so what it left behind can be released here without the lock.
    Mix_HaltMusic();
    if (playing_) Mix_FreeMusic(playing_);
    playing_ = nullptr;
    for (Mix_Music* m : to_free_) Mix_FreeMusic(m);
    to_free_.clear();
    pending_ = false;
}

void FallbackMusicPlayer::play(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard lock(mutex_);
        // The old piece falls silent at once, not when the new one has loaded.
        halt_locked();
        ++generation_;
        pending_path_ = path;
        pending_bytes_ = bytes;
        pending_ = true;
    }
    wake_.notify_all();
}

void FallbackMusicPlayer::refuse(const std::string& path, const char* reason) {
    std::lock_guard lock(mutex_);
    complain_locked(path, reason);
}

void FallbackMusicPlayer::stop() {
    {
        std::lock_guard lock(mutex_);
        halt_locked();
        ++generation_;
        pending_ = false;
    }
    wake_.notify_all();
}

// The caller holds the mutex and wakes the worker afterwards, since the halted piece is only
// queued here.
void FallbackMusicPlayer::halt_locked() {
    Mix_HaltMusic();
    if (playing_) to_free_.push_back(playing_);
    playing_ = nullptr;
}

void FallbackMusicPlayer::run() {
    std::vector<std::uint8_t> bytes;
    std::string path;
    std::vector<Mix_Music*> freeing;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_ || !to_free_.empty(); });
        if (quit_) return;
        freeing.swap(to_free_);
        const bool load = pending_;
        // If this reads 5 and stop() raises the counter to 6 during the load, the comparison below
        // fails and the piece never starts.
        const unsigned generation = generation_;
        if (load) {
            bytes.swap(pending_bytes_);
            path.swap(pending_path_);
            pending_ = false;
        }
        lock.unlock();

        for (Mix_Music* m : freeing) Mix_FreeMusic(m);
        freeing.clear();
        Mix_Music* music = nullptr;
        std::string error;
        if (load) {
            // The loader reads the whole file into the synth and closes the reader.
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
            if (!music) error = Mix_GetError();
        }

        lock.lock();
        if (!load) continue;
        if (music && generation == generation_) {
            if (Mix_PlayMusic(music, -1) == 0) {
                playing_ = music;
                // playing_ owns the piece now; clearing this keeps it out of the freeing queue
                // below.
                music = nullptr;
            } else {
                error = Mix_GetError();
            }
        }
        // Outdated or refused by the mixer; the non-empty queue makes the next wait return at once
        // to free it.
        if (music) to_free_.push_back(music);
        if (!error.empty()) complain_locked(path, error);
    }
}

void FallbackMusicPlayer::complain_locked(const std::string& path, const std::string& error) {
    // Only the first failure is printed, whether it came from refuse or from the worker.
    if (complained_) return;
    complained_ = true;
    std::fprintf(stderr, "korvandel: cannot play the music %s: %s\n", path.c_str(), error.c_str());
}

}  // namespace gamelib
