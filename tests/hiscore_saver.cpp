// hiscore_saver SCORE: loads HiScore.dat from the working directory and prints the score it
// holds, then saves SCORE the game's way. Exit 0 when saved, 1 when not. The save tests run it
// as another user, since root would write where a player may not.
#include <cstdio>
#include <cstdlib>

#include "game_state.h"
#include "hiscore.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hiscore_saver SCORE\n", stderr);
        return 2;
    }
    load_hiscore();
    std::printf("%d\n", game.hiscore);
    std::fflush(stdout);
    game.hiscore = static_cast<std::int32_t>(std::strtol(argv[1], nullptr, 10));
    return save_hiscore() == 1 ? 0 : 1;
}
