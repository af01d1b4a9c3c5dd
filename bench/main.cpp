// The benchmark program: Google Benchmark's own output, then the frame goals in one table, each
// with the median and the worst of the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Figure {
    double median = -1;  // of the repetitions, in the benchmark's unit
    double worst = -1;
    std::map<std::string, double> counters;  // of the median run, or of the only run
};

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            Figure& f = figures_[name];
            const double time = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    f.median = time;
                    for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
                } else if (run.aggregate_name == "max") {
                    f.worst = time;
                    for (const auto& [key, counter] : run.counters) f.counters[key + ":max"] = counter.value;
                }
            } else if (run.repetitions <= 1) {
                f.median = f.worst = time;
                for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
            }
        }
    }

    const Figure* find(const std::string& name) const {
        auto it = figures_.find(name);
        return it == figures_.end() || it->second.median < 0 ? nullptr : &it->second;
    }

private:
    std::map<std::string, Figure> figures_;
};

double counter(const Figure& f, const std::string& key) {
    auto it = f.counters.find(key);
    return it == f.counters.end() ? -1 : it->second;
}

void row(const char* what, double median, double worst, const char* unit, const char* goal, bool met) {
    char worst_text[32] = "-";
    if (worst >= 0) std::snprintf(worst_text, sizeof worst_text, "%.1f", worst);
    std::printf("| %-44s | %10.2f | %10s | %-4s | %-18s | %-4s |\n", what, median, worst_text, unit, goal,
                *goal == 0 ? "" : met ? "met" : "MISS");
}

void print_goals(const GoalReporter& r) {
    std::printf("\n| %-44s | %10s | %10s | %-4s | %-18s | %-4s |\n", "figure", "median", "worst", "unit", "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(6, '-').c_str(), std::string(20, '-').c_str(),
                std::string(6, '-').c_str());
    const char* scenes[][2] = {
        {"BM_TitleMenu", "frame: title menu"},
        {"BM_PlayTypical", "frame: typical play (stage frames 468-531)"},
        {"BM_PlayFullTables", "frame: play with every table full"},
        {"BM_FirstBlastFrame", "frame: first blast frame (998 blasts)"},
        {"BM_LargestShockWaves", "frame: 16 shock waves at their largest"},
        {"BM_WarningFrame", "frame: warning with the 72-pixel text"},
    };
    double worst_median = -1, worst_worst = -1;
    for (const auto& [name, what] : scenes) {
        const Figure* f = r.find(name);
        if (f == nullptr) continue;
        const bool typical = std::string(name) == "BM_PlayTypical";
        row(what, f->median, f->worst, "us", typical ? "<= 50 us" : "<= 1000 us",
            f->median <= (typical ? 50.0 : 1000.0));
        worst_median = std::max(worst_median, f->median);
        worst_worst = std::max(worst_worst, f->worst);
    }
    if (worst_median >= 0) row("worst of the six frames", worst_median, worst_worst, "us", "<= 1000 us", worst_median <= 1000);
    const Figure* ours = r.find("BM_FirstBlastFrame");
    const Figure* draws = r.find("BM_BlastDrawsOurs");
    const Figure* sdl = r.find("BM_BlastDrawsSdlSoftware");
    if (sdl != nullptr) row("SDL software renderer, the same 998 draws", sdl->median, sdl->worst, "us", "", true);
    // The worst ratio sets our worst run against SDL's median one.
    if (ours != nullptr && sdl != nullptr)
        row("ratio: blast frame / SDL's draws", ours->median / sdl->median, ours->worst / sdl->median, "", "<= 1.0",
            ours->median <= sdl->median);
    if (draws != nullptr && sdl != nullptr)
        row("ratio: our 998 draws alone / SDL's draws", draws->median / sdl->median, draws->worst / sdl->median, "",
            "<= 1.0", draws->median <= sdl->median);
    if (const Figure* m = r.find("BM_PlayMusicFileBlocks")) {
        row("play_music_file blocks the frame", counter(*m, "blocked_median_us"), counter(*m, "blocked_worst_us"), "us",
            "<= 2000 us", counter(*m, "blocked_median_us") <= 2000);
        // The mixer renders 1024 frames at a time: a piece asked for sounds in its next buffer.
        const double buffer_ms = 1024 * 1000.0 / 44100;
        row("music heard after the call (mixer output)", counter(*m, "heard_after_median_ms"),
            counter(*m, "heard_after_worst_ms"), "ms", "<= 1 buffer, 23 ms",
            counter(*m, "heard") == 20 && counter(*m, "heard_after_worst_ms") <= buffer_ms + 1);
    }
    if (const Figure* s = r.find("BM_StartupToFirstFrame")) {
        row("start-up to the first presented frame", counter(*s, "first_frame_median_ms"),
            counter(*s, "first_frame_worst_ms"), "ms", "<= 150 ms", counter(*s, "first_frame_median_ms") <= 150);
        row("start-up to the process's exit", counter(*s, "exit_median_ms"), -1, "ms", "", true);
    }
    std::printf("\nAllocations per frame: tests/test_no_allocation.cpp (ctest -R NoAllocation).\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_goals(reporter);
    benchmark::Shutdown();
    return 0;
}
