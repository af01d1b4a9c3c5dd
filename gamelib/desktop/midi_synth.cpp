#include "midi_synth.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

namespace gamelib {

namespace {

// FluidSynth is bound at run time, as SDL_mixer binds it: without it the device falls back to
// SDL_mixer's own MIDI playback.
struct Api {
    void* library = nullptr;
    decltype(&new_fluid_settings) new_settings = nullptr;
    decltype(&delete_fluid_settings) delete_settings = nullptr;
    decltype(&fluid_settings_setnum) setnum = nullptr;
    decltype(&fluid_settings_setstr) setstr = nullptr;
    decltype(&new_fluid_synth) new_synth = nullptr;
    decltype(&delete_fluid_synth) delete_synth = nullptr;
    decltype(&fluid_synth_sfload) sfload = nullptr;
    decltype(&fluid_synth_set_gain) set_gain = nullptr;
    decltype(&fluid_synth_write_s16) write_s16 = nullptr;
    decltype(&fluid_synth_all_sounds_off) all_sounds_off = nullptr;
    decltype(&new_fluid_player) new_player = nullptr;
    decltype(&delete_fluid_player) delete_player = nullptr;
    decltype(&fluid_player_add_mem) add_mem = nullptr;
    decltype(&fluid_player_set_loop) set_loop = nullptr;
    decltype(&fluid_player_play) play = nullptr;
    decltype(&fluid_player_stop) stop = nullptr;

    bool bind() {
        library = SDL_LoadObject("libfluidsynth.so.3");
        if (library == nullptr) return false;
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(library, name));
            ok = ok && fn != nullptr;
        };
        get(new_settings, "new_fluid_settings");
        get(delete_settings, "delete_fluid_settings");
        get(setnum, "fluid_settings_setnum");
        get(setstr, "fluid_settings_setstr");
        get(new_synth, "new_fluid_synth");
        get(delete_synth, "delete_fluid_synth");
        get(sfload, "fluid_synth_sfload");
        get(set_gain, "fluid_synth_set_gain");
        get(write_s16, "fluid_synth_write_s16");
        get(all_sounds_off, "fluid_synth_all_sounds_off");
        get(new_player, "new_fluid_player");
        get(delete_player, "delete_fluid_player");
        get(add_mem, "fluid_player_add_mem");
        get(set_loop, "fluid_player_set_loop");
        get(play, "fluid_player_play");
        get(stop, "fluid_player_stop");
        if (!ok) {
            SDL_UnloadObject(library);
            library = nullptr;
        }
        return ok;
    }
};

}  // namespace

struct MidiSynth::State {
    Api api;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    std::string font;
    SDL_Thread* loader = nullptr;

    // Shared with the audio thread and the loader; held only for short steps.
    std::mutex mutex;
    bool ready = false;    // the sound font is loaded
    bool failed = false;   // it could not be
    bool pending = false;  // a piece asked for before the font was ready
    std::vector<std::uint8_t> pending_bytes;

    // With the mutex held: the current piece ends at once, notes and all.
    void drop_player() {
        if (player != nullptr) {
            api.stop(player);
            api.delete_player(player);
            player = nullptr;
        }
        if (ready) api.all_sounds_off(synth, -1);
    }

    // With the mutex held and the font ready.
    bool start(const std::uint8_t* bytes, std::size_t size) {
        player = api.new_player(synth);
        if (player == nullptr) return false;
        if (api.add_mem(player, bytes, size) != FLUID_OK || api.set_loop(player, -1) != FLUID_OK ||
            api.play(player) != FLUID_OK) {
            api.delete_player(player);
            player = nullptr;
            return false;
        }
        return true;
    }

    static int load_font(void* context) {
        auto* s = static_cast<State*>(context);
        const bool loaded = s->api.sfload(s->synth, s->font.c_str(), 1) != FLUID_FAILED;
        std::lock_guard lock(s->mutex);
        s->ready = loaded;
        s->failed = !loaded;
        if (!loaded) std::fprintf(stderr, "korvandel: playing without music: cannot load %s\n", s->font.c_str());
        if (loaded && s->pending) s->start(s->pending_bytes.data(), s->pending_bytes.size());
        s->pending = false;
        s->pending_bytes.clear();
        return 0;
    }

    // The mixer's music stream: the synthesiser's output, or silence until the font is loaded.
    static void fill(void* context, Uint8* stream, int length) {
        auto* s = static_cast<State*>(context);
        std::lock_guard lock(s->mutex);
        if (!s->ready) {
            std::memset(stream, 0, static_cast<std::size_t>(length));
            return;
        }
        s->api.write_s16(s->synth, length / 4, stream, 0, 2, stream, 1, 2);
    }
};

MidiSynth::MidiSynth(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<MidiSynth> MidiSynth::open(const char* sound_font, const char** reason) {
    auto s = std::make_unique<State>();
    if (!s->api.bind()) {
        *reason = "FluidSynth (libfluidsynth.so.3) is not available";
        return nullptr;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0 || format != AUDIO_S16SYS || channels != 2) {
        *reason = "the mixer is not open as 16-bit stereo";
        SDL_UnloadObject(s->api.library);
        return nullptr;
    }
    s->settings = s->api.new_settings();
    if (s->settings != nullptr) {
        s->api.setnum(s->settings, "synth.sample-rate", static_cast<double>(frequency));
        // The player advances with the samples written, not with a timer of its own.
        s->api.setstr(s->settings, "player.timing-source", "sample");
        s->synth = s->api.new_synth(s->settings);
    }
    if (s->synth == nullptr) {
        *reason = "FluidSynth could not make a synthesiser";
        if (s->settings != nullptr) s->api.delete_settings(s->settings);
        SDL_UnloadObject(s->api.library);
        return nullptr;
    }
    // 0.3 of what SDL_mixer's FluidSynth music had at half music volume, as the sounds have 0.3
    // of full volume: the balance stays, and the busiest piece peaks near 0.24 of full scale.
    s->api.set_gain(s->synth, 0.18f);
    s->font = sound_font;
    State* raw = s.get();
    Mix_HookMusic(&State::fill, raw);
    raw->loader = SDL_CreateThread(&State::load_font, "korvandel-soundfont", raw);
    if (raw->loader == nullptr) State::load_font(raw);
    return std::unique_ptr<MidiSynth>(new MidiSynth(std::move(s)));
}

MidiSynth::~MidiSynth() {
    State& s = *state_;
    if (s.loader != nullptr) SDL_WaitThread(s.loader, nullptr);
    Mix_HookMusic(nullptr, nullptr);  // waits for the audio thread to leave the hook
    {
        std::lock_guard lock(s.mutex);
        s.drop_player();
    }
    s.api.delete_synth(s.synth);
    s.api.delete_settings(s.settings);
    SDL_UnloadObject(s.api.library);
}

bool MidiSynth::play(const std::vector<std::uint8_t>& bytes) {
    State& s = *state_;
    // Anything that is not a standard MIDI file would only give the player nothing to play.
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
        stop();
        return false;
    }
    std::lock_guard lock(s.mutex);
    s.drop_player();
    if (s.failed) return false;
    if (!s.ready) {
        s.pending = true;
        s.pending_bytes = bytes;
        return true;
    }
    return s.start(bytes.data(), bytes.size());
}

void MidiSynth::stop() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.drop_player();
    s.pending = false;
}

}  // namespace gamelib
