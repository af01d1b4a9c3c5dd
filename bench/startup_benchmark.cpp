// Start-up: from the exec of the headless runner to its first presented frame. The runner is
// asked to save frame 0 as a picture into a FIFO; the first byte arriving there marks the moment
// just after that frame was presented (writing the picture starts only then). The same launch is
// also timed to the process's exit (saving the high score and shutting down included).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "scenes.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int launches = 20;

struct Launch {
    double first_frame_ms = -1;
    double exit_ms = -1;
    bool ok = false;
};

Launch launch_once(const std::string& runner, const std::string& folder) {
    Launch result;
    const std::string fifo = folder + "/frame0.png";
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) return result;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) return result;
    const std::string shot = "0:" + fifo;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(runner.c_str(), runner.c_str(), "--dir", folder.c_str(), "--seed", "1", "--frames", "1", "--shot",
              shot.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) {
        close(reader);
        return result;
    }
    pollfd wait_for{reader, POLLIN, 0};
    if (poll(&wait_for, 1, 10000) == 1 && (wait_for.revents & POLLIN) != 0)
        result.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Drain the picture so that the runner can finish writing it.
    char buffer[65536];
    const int flags = fcntl(reader, F_GETFL);
    fcntl(reader, F_SETFL, flags & ~O_NONBLOCK);
    while (read(reader, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exit_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    close(reader);
    unlink(fifo.c_str());
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.first_frame_ms >= 0;
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration is one launch; the counters give the median and the worst of them.
void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::string runner = (fs::path(bench::savedata_dir()).parent_path().parent_path() / "korvandel-headless").string();
    if (!fs::exists(runner)) {
        state.SkipWithError("korvandel-headless is not built");
        return;
    }
    const std::string folder = bench::enter_run_folder();
    std::vector<double> first, exits;
    for (auto _ : state) {
        const Launch l = launch_once(runner, folder);
        if (!l.ok) {
            state.SkipWithError("the headless runner did not present a frame");
            break;
        }
        state.SetIterationTime(l.first_frame_ms / 1000.0);
        first.push_back(l.first_frame_ms);
        exits.push_back(l.exit_ms);
    }
    if (first.empty()) return;
    state.counters["first_frame_median_ms"] = median(first);
    state.counters["first_frame_worst_ms"] = *std::max_element(first.begin(), first.end());
    state.counters["exit_median_ms"] = median(exits);
}

}  // namespace

BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(launches)->Repetitions(1);
