// The game's random numbers, scripted for a test: next_rand draws these values in turn while
// the script lives, then the C library's rand again.
#pragma once

#include <utility>
#include <vector>

#include "random.h"

namespace test_support {

class ScriptedRand {
public:
    explicit ScriptedRand(std::vector<int> values = {}) { replace(std::move(values)); }
    ~ScriptedRand() { script_rand(nullptr, 0); }
    ScriptedRand(const ScriptedRand&) = delete;
    ScriptedRand& operator=(const ScriptedRand&) = delete;

    // A new script, drawn from its first value on.
    void replace(std::vector<int> values) {
        values_ = std::move(values);
        script_rand(values_.data(), static_cast<int>(values_.size()));
    }

private:
    std::vector<int> values_;
};

}  // namespace test_support
