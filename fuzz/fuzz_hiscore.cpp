// "HiScore.dat" of any bytes and any length: the reader never fails, gives a multiple of 10
// that the file really carries (or 0), and what it gives survives a save and a load.
#include <cstdint>
#include <cstdio>

#include "fuzz_common.h"
#include "game_state.h"
#include "hiscore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("HiScore.dat", data, size);
    game.hiscore = 12345;  // not a value the reader can give
    FUZZ_CHECK(load_hiscore() == 1);
    const std::int32_t loaded = game.hiscore;
    FUZZ_CHECK(loaded % 10 == 0);
    if (size < 4) {
        FUZZ_CHECK(loaded == 0);
    } else {
        const auto stored = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                                      std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
        FUZZ_CHECK(loaded == 0 || (loaded == stored / 10 * 10 && stored_hiscore_value(loaded) == stored));
    }

    FUZZ_CHECK(save_hiscore() == 1);
    game.hiscore = 12345;
    FUZZ_CHECK(load_hiscore() == 1);
    FUZZ_CHECK(game.hiscore == loaded);
    std::FILE* file = std::fopen("HiScore.dat", "rb");
    FUZZ_CHECK(file != nullptr);
    unsigned char bytes[8];
    FUZZ_CHECK(std::fread(bytes, 1, sizeof bytes, file) == 4);
    std::fclose(file);
    return 0;
}
