// The benchmark program: Google Benchmark's own output, then the goals in one table, each with
// the median of the repetitions and the slowest single frame of them all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A median of -1 marks an entry that has no usable result yet.
struct Figure {
    double median = -1;  // of the repetitions, in the benchmark's unit
    std::map<std::string, double> counters;  // of the median run, or of the only run
};

// Prints through the base class as usual and also keeps the figures by benchmark name, so that the
// goals can be judged once all runs are over.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The bare function name, without the suffixes for manual time or repetitions, so that
            // a benchmark's runs and aggregates land in one entry and find() can use the name as
            // written in the source.
            const std::string name = run.run_name.function_name;
            Figure& f = figures_[name];
            const double time = run.GetAdjustedRealTime();
            // With repetitions, the single runs are passed over and only two aggregates are kept:
            // "median" gives the time and plain counters, and "max", the statistic FRAME_BENCHMARK
            // adds, gives the same counters under a ":max" key.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    f.median = time;
                    for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
                } else if (run.aggregate_name == "max") {
                    for (const auto& [key, counter] : run.counters) f.counters[key + ":max"] = counter.value;
                }
            } else if (run.repetitions <= 1) {
                // An only run has no aggregates to wait for, so it serves as its own median and
                // its own maximum.
                f.median = time;
                for (const auto& [key, counter] : run.counters) {
                    f.counters[key] = counter.value;
                    f.counters[key + ":max"] = counter.value;
                }
            }
        }
    }

    const Figure* find(const std::string& name) const {
        auto it = figures_.find(name);
        // Null covers both a benchmark that never ran, for example one filtered out on the command
        // line, and one that left no median; callers then drop its row.
        return it == figures_.end() || it->second.median < 0 ? nullptr : &it->second;
    }

private:
    std::map<std::string, Figure> figures_;
};

// Gives -1 for a missing counter, which row() prints as "-" in the two slowest columns.
double counter(const Figure& f, const std::string& key) {
    auto it = f.counters.find(key);
    return it == f.counters.end() ? -1 : it->second;
}

// An empty goal leaves the verdict column blank whatever met says, which is how rows shown only
// for comparison are printed. Negative slowest values become "-", but the median is printed as it
// is.
void row(const char* what, double median, double slowest, const char* unit, const char* goal, bool met,
         double slowest_cpu = -1) {
    char slowest_text[32] = "-", cpu_text[32] = "-";
    if (slowest >= 0) std::snprintf(slowest_text, sizeof slowest_text, "%.1f", slowest);
    if (slowest_cpu >= 0) std::snprintf(cpu_text, sizeof cpu_text, "%.1f", slowest_cpu);
    std::printf("| %-44s | %10.2f | %10s | %11s | %-4s | %-22s | %-4s |\n", what, median, slowest_text, cpu_text, unit,
                goal, *goal == 0 ? "" : met ? "met" : "MISS");
}

// The slowest single frame of every repetition, on the clock and in this thread's processor time.
double slowest_frame(const Figure& f) { return counter(f, "slowest_frame_us:max"); }
// The ":max" key makes this the worst over all repetitions, where the plain key would give only
// the median repetition's slowest frame.
double slowest_cpu(const Figure& f) { return counter(f, "slowest_frame_cpu_us:max"); }

void print_goals(const GoalReporter& r) {
    std::printf("\n| %-44s | %10s | %10s | %11s | %-4s | %-22s | %-4s |\n", "figure", "median", "slowest",
                "slowest cpu", "unit", "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(13, '-').c_str(), std::string(6, '-').c_str(),
                std::string(24, '-').c_str(), std::string(6, '-').c_str());
    const char* scenes[][2] = {
        {"BM_TitleMenu", "frame: title menu"},
        {"BM_PlayTypical", "frame: typical play (stage frames 468-531)"},
        {"BM_PlayFullTables", "frame: play with every table full"},
        {"BM_FirstBlastFrame", "frame: first blast frame (998 blasts)"},
        {"BM_ShockWaveOverBlasts", "frames: shock wave over the fading blasts"},
        {"BM_WarningFrame", "frame: warning with the 72-pixel text"},
    };
    // These gather the worst of each column over the scenes that ran. The three maxima may come
    // from different scenes, so the summary row need not match any single row above it.
    double worst_slowest = -1, worst_median = -1, worst_cpu = -1;
    for (const auto& [name, what] : scenes) {
        const Figure* f = r.find(name);
        if (f == nullptr) continue;
        const double slowest = slowest_frame(*f);
        // Wrapped in a string because comparing two char pointers would compare addresses. This
        // scene alone has a goal for its median as well as for its slowest frame.
        if (std::string(name) == "BM_PlayTypical")
            row(what, f->median, slowest, "us", "median <= 50, slowest <= 1000", f->median <= 50 && slowest <= 1000,
                slowest_cpu(*f));
        else
            row(what, f->median, slowest, "us", "slowest <= 1000 us", slowest <= 1000, slowest_cpu(*f));
        worst_median = std::max(worst_median, f->median);
        worst_slowest = std::max(worst_slowest, slowest);
        worst_cpu = std::max(worst_cpu, slowest_cpu(*f));
    }
    // Still -1 when none of the listed scenes ran, and then there is no summary. The shock wave
    // stress scene below is not in the list, so it does not count towards this row.
    if (worst_slowest >= 0)
        row("every frame of the game's own scenes", worst_median, worst_slowest, "us", "slowest <= 1000 us",
            worst_slowest <= 1000, worst_cpu);
    if (const Figure* f = r.find("BM_LargestShockWaves"))
        row("16 largest shock waves, 16 strengths", f->median, slowest_frame(*f), "us", "median <= 1200 us",
            f->median <= 1200, slowest_cpu(*f));
    // Each may be null under a filter; a ratio is printed only when both of its sides ran.
    const Figure* ours = r.find("BM_BlastDrawsOurs");
    const Figure* pixman = r.find("BM_BlastDrawsPixman");
    const Figure* sdl = r.find("BM_BlastDrawsSdlSoftware");
    if (ours != nullptr) row("our 998 blast draws", ours->median, slowest_frame(*ours), "us", "", true, slowest_cpu(*ours));
    if (pixman != nullptr)
        row("pixman's composite, the same draws", pixman->median, slowest_frame(*pixman), "us", "", true,
            slowest_cpu(*pixman));
    if (sdl != nullptr)
        row("SDL software renderer, the same draws", sdl->median, slowest_frame(*sdl), "us", "", true, slowest_cpu(*sdl));
    // Medians against medians: both sides of a ratio come from the same run.
    if (ours != nullptr && pixman != nullptr)
        row("ratio: our draws / pixman's", ours->median / pixman->median, -1, "", "<= 0.35",
            ours->median <= 0.35 * pixman->median);
    if (ours != nullptr && sdl != nullptr)
        row("ratio: our draws / SDL's", ours->median / sdl->median, -1, "", "<= 0.15", ours->median <= 0.15 * sdl->median);
    // The figures come from the benchmark's own counters, not from its reported time.
    if (const Figure* m = r.find("BM_PlayMusicFileBlocks")) {
        row("play_music_file blocks the frame", counter(*m, "blocked_median_us"), counter(*m, "blocked_worst_us"), "us",
            "<= 2000 us", counter(*m, "blocked_median_us") <= 2000);
        // The mixer renders 1024 frames at a time: a piece asked for sounds in its next buffer.
        const double buffer_ms = 1024 * 1000.0 / 44100;
        // One buffer is 1024 * 1000 / 44100 = 23.2 ms, and 1 ms more is allowed, so the worst call
        // must be heard within about 24.2 ms. The 20 must equal the number of calls the music
        // benchmark makes: one piece that is never heard fails the goal even if the rest were
        // quick.
        row("music heard after the call (mixer output)", counter(*m, "heard_after_median_ms"),
            counter(*m, "heard_after_worst_ms"), "ms", "<= 1 buffer, 23 ms",
            counter(*m, "heard") == 20 && counter(*m, "heard_after_worst_ms") <= buffer_ms + 1);
    }
    if (const Figure* s = r.find("BM_StartupToFirstFrame")) {
        row("start-up to the first presented frame", counter(*s, "first_frame_median_ms"),
            counter(*s, "first_frame_worst_ms"), "ms", "<= 150 ms", counter(*s, "first_frame_median_ms") <= 150);
        // Shown for information: it has no goal and no worst value.
        row("start-up to the process's exit", counter(*s, "exit_median_ms"), -1, "ms", "", true);
    }
    std::printf("\nAllocations per frame: tests/test_no_allocation.cpp (ctest -R NoAllocation).\n");
}

}  // namespace

// Initialize takes the flags it knows out of argv, so whatever is left is an error. The goals can
// only be printed after the run has filled the reporter. A missed goal shows in the table but does
// not change the exit status.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_goals(reporter);
    benchmark::Shutdown();
    return 0;
}
