// A way for tests to act inside a frame on either device: one hook, called on entering and on
// leaving the library's frame calls (pumping, presenting) and its blocking ones (waits, sounds).
// It runs on the game's thread, inside the call, only while the library is running.
#pragma once

#include <functional>

#include "gamelib.h"

namespace gamelib {

enum class Call { Pump, Present, Wait, StartSound };

struct CallInfo {
    Call call;
    bool leaving;           // false on entering the call, true on leaving it
    int ms = 0;             // Wait: the milliseconds asked for
    SoundHandle sound = -1; // StartSound: the sound and its play type (0 waits for its end)
    int play_type = 0;
};

using CallHook = std::function<void(const CallInfo&)>;

// Replaces the hook; nullptr removes it.
void set_call_hook(CallHook hook);

namespace detail {
// Calls the hook if there is one; the library's calls use it.
void call_hook(const CallInfo& info);
}  // namespace detail

}  // namespace gamelib
