// A long run of the whole game through the real frame loop on the headless device: seeded
// random held inputs that change every few frames, biased only so that runs start, pause, die,
// reach the Boss and end (the ship fires often, many runs get extra life, the title is never
// told to quit). After every frame the game's state is checked against what it may ever be.
//
// KORVANDEL_SOAK_FRAMES sets the length (./run-soak runs a million frames); the default is a
// short soak for every test run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "call_hooks.h"
#include "device_choice.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"
#include "key_codes.h"

namespace {

// Plays the whole game through run_game with random but repeatable input and checks its state
// after each frame. The frame hook calls Soak::on_frame, which compares the finished frame with
// the snapshot taken before it, takes a new snapshot and holds the next input; the Present hook
// looks at the ship in the middle of the frame. The first broken rule is kept as text and closes
// the run. Counts collected on the way are compared with minimums at the end, so that a run that
// never got far cannot pass.
constexpr int default_frames = 40000;
// The game and the input have separate fixed seeds, so a failure comes back at the same frame when
// the same build is run again.
constexpr std::uint32_t game_seed = 20240;
constexpr std::uint32_t input_seed = 777;

const std::string stage_music = "SaveData\\KONTYU.mid";
const std::string boss_music = "SaveData\\BOSS.mid";
const std::string ending_music = "SaveData\\FF6_3-16.MID";

// The values index the three tables below, so their order has to match. control_count stays last
// because it gives the tables their size.
enum Control { HoldUp, HoldDown, HoldLeft, HoldRight, HoldFire, HoldMissile, HoldBoost, HoldEnter, HoldEscape, control_count };
constexpr int first_key[control_count] = {key_up, key_down, key_left, key_right, key_z, key_x, key_c, key_enter,
                                          key_escape};
// A 0 here or in pad_bit means that the control has no such source; press then falls back to the
// first key.
constexpr int second_key[control_count] = {key_numpad_8, key_numpad_2, key_numpad_4, key_numpad_6, key_numpad_3,
                                           key_numpad_1, key_numpad_0, 0, 0};
constexpr int pad_bit[control_count] = {pad_up, pad_down, pad_left, pad_right, pad_button_1, pad_button_2,
                                        pad_button_3, 0, 0};

// One choice of input. It is stored because the same choice is applied again on each frame for as
// long as its hold lasts.
struct Held {
    std::vector<int> keys;
    int pad = 0;
    bool mouse = false;
};

// What a run is going to do, drawn when it starts.
struct Plan {
    int extra_life = 0;
    // -1 means that the run never escapes at this point; the same goes for the next field.
    int escape_at_stage_frame = -1;
    int escape_at_tally_frame = -1;
    // Frames of the ending to let pass before any input is given, so that the ending gets some
    // time before a key can cut it short.
    int ending_wait = 100;
};

// What the game looked like just before a frame. The checks need it to tell a legal change, such
// as a score of 0 at a new run, from an illegal one.
struct Snapshot {
    int scene = Title;
    int play_state = Playing;
    int stage_frame = 0;
    int score = 0;
    int hiscore = 0;
    int ending_frame = 0;
};

// How often the runs reached each part of the game. These are counted on changes of state, not per
// frame.
struct Counts {
    int runs = 0, pauses = 0, game_overs = 0, bosses = 0, boss_kills = 0, endings = 0, back_from_ending = 0,
        escapes = 0, ship_moves = 0;
};

// An unset or empty variable gives the default. Text that is not a number is read as 0 and raised
// to 1, so the loop runs for at least one frame.
int soak_frames() {
    const char* text = std::getenv("KORVANDEL_SOAK_FRAMES");
    if (text == nullptr || *text == '\0') return default_frames;
    return std::max(1, std::atoi(text));
}

int count_bosses() {
    int n = 0;
    for (const Enemy& e : game.enemies) n += e.alive && e.kind == Boss;
    return n;
}

// The pointer leads into the game's own table and is meant for use within the same hook call,
// since a later frame may reuse the slot. It is null while no Boss is alive.
const Enemy* find_boss() {
    for (const Enemy& e : game.enemies)
        if (e.alive && e.kind == Boss) return &e;
    return nullptr;
}

class Soak {
public:
    explicit Soak(int frames) : frames_(frames), random_(input_seed) {}

    // At the start of every frame: check what the frame before left, then hold this frame's input.
    void on_frame() {
        const int frame = headless::frame();
        // Has to come before anything below changes before_, which still describes the game as it
        // was before the finished frame. Frame 0 has nothing to check.
        if (frame > 0) check_after_frame(frame - 1);
        headless::clear_events();  // the recording would grow over a million frames
        // The hook is called once more after the last frame, so that frame is checked too before
        // the close is requested. A failure ends the run at once.
        if (frame >= frames_ || !failure_.empty()) {
            headless::request_close();
            return;
        }
        // Compares the scene with before_ to notice a new run, so it has to stay above the new
        // snapshot. The extra life it hands out is in place before the run's first frame.
        note_progress();
        // move_ship runs in this frame (in play and in the Boss's defeat); after it only a Boss
        // hit moves the ship, up to 9 pixels back, and Escape, which puts it on the title.
        ship_moves_ = (game.scene == Play && game.play_state == Playing) || game.scene == BossDefeated;
        const Enemy* boss = find_boss();
        // A Boss in this state may push the ship back after the clamp, so only then is the left
        // limit relaxed.
        knock_back_ = ship_moves_ && boss != nullptr && boss->state == Crashed ? 9 : 0;
        // A new scene gets fresh input: an Escape held on from play would quit on the title.
        if (game.scene != before_.scene) hold_left_ = 0;
        // Taken after the scene comparison, which needs the old value, and before the frame runs.
        before_ = snapshot();
        if (hold_left_ <= 0) {
            held_ = choose_input();
            // A hold of 1 to 10 frames. Keeping a choice for several frames lets the ship travel
            // and lets holds be told from presses.
            hold_left_ = 1 + static_cast<int>(random_() % 10);
        }
        --hold_left_;
        apply(held_);
    }

    // As every frame is presented: where move_ship left the ship, if it moved this frame.
    void on_present() {
        if (!ship_moves_ || game.scene == Title) return;
        ++counts_.ship_moves;
        const int x = to_pixels(game.ship.x), y = to_pixels(game.ship.y);
        // Only the left limit gives way to the knock-back; the other three hold exactly.
        // ship_moves_ and knock_back_ were set before the frame, while the position is read after
        // the movement.
        if (x < -knock_back_ || y < 0 || x > 320 - game.ship_width || y > 240 - game.ship_height)
            fail("ship outside the screen after move_ship at " + std::to_string(x) + ", " + std::to_string(y));
    }

    const std::string& failure() const { return failure_; }
    const Counts& counts() const { return counts_; }

private:
    // Keeps the first failure only, as later ones are often its consequences. The number is the
    // device's frame at the time of the check; the checks made from on_frame concern the frame
    // before it.
    void fail(const std::string& what) {
        if (failure_.empty()) failure_ = "frame " + std::to_string(headless::frame()) + ": " + what;
    }
    // The caller builds the message even when the check holds, so the message has to be something
    // that can be formed from any state.
    void expect(bool ok, const std::string& what) {
        if (!ok) fail(what);
    }

    // Each draw advances the one generator behind all input, so adding, removing or reordering a
    // call changes everything a seed produces from there on.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    // Both ends are included. The standard leaves the algorithm of the distributions open, so
    // another standard library may play other runs from the same seed.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    // Any of the control's three sources: first key, second key or pad bit.
    void press(Held& held, Control c) {
        // Enter and Escape have neither a second key nor a pad bit, so all three draws end at
        // their first key.
        const int source = pick(0, 2);
        if (source == 1 && second_key[c] != 0) held.keys.push_back(second_key[c]);
        else if (source == 2 && pad_bit[c] != 0) held.pad |= pad_bit[c];
        else held.keys.push_back(first_key[c]);
    }

    // The two axes are drawn separately and 0 means neither way. All nine combinations are equally
    // likely, and opposite directions are never held together.
    void press_direction(Held& held) {
        switch (pick(0, 2)) {
            case 1: press(held, HoldUp); break;
            case 2: press(held, HoldDown); break;
            default: break;
        }
        switch (pick(0, 2)) {
            case 1: press(held, HoldLeft); break;
            case 2: press(held, HoldRight); break;
            default: break;
        }
    }

    Held choose_input() {
        Held held;
        switch (game.scene) {
            case Title: title_input(held); break;
            case Play: play_input(held); break;
            case BossDefeated:
                press_direction(held);
                if (chance(0.5)) press(held, HoldFire);
                // Asks for at least the planned frame, not for exactly that one: input is chosen
                // only every few frames, so the exact frame may be skipped.
                if (plan_.escape_at_tally_frame >= 0 && game.defeat_frame >= plan_.escape_at_tally_frame)
                    press(held, HoldEscape);
                break;
            case Ending:
                if (game.ending_frame >= plan_.ending_wait) {
                    switch (pick(0, 2)) {
                        case 0: held.keys.push_back(pick(2, 83)); break;  // any key of the main block
                        case 1: held.pad = 1 << pick(0, 6); break;
                        default: held.mouse = true; break;
                    }
                }
                break;
            default: break;
        }
        return held;
    }

    // Never Escape and never a confirm that could land on END: the soak must not quit.
    void title_input(Held& held) {
        if (game.menu_shown == 0) {
            if (chance(0.05)) held.pad |= pad_bit[HoldFire];  // skips the opening
            return;
        }
        // A confirm is given only with the cursor on 1, and never together with a cursor key. Both
        // matter because the choice is held for several frames: with a cursor key in it the
        // selection could change while the confirm is still down.
        if (game.menu_selection == 0 || chance(0.15)) {
            press(held, chance(0.5) ? HoldUp : HoldDown);  // the cursor, with its sound played to the end
        } else if (chance(0.5)) {
            switch (pick(0, 2)) {
                case 0: held.keys.push_back(first_key[HoldFire]); break;
                case 1: held.keys.push_back(first_key[HoldEnter]); break;
                default: held.pad |= pad_bit[HoldFire]; break;
            }
        }
    }

    void play_input(Held& held) {
        if (game.play_state == Paused) {
            // In the other cases nothing is held. Those gaps are needed, because the pause toggles
            // once per press and Enter has to be released before it can work again.
            if (chance(0.3)) press(held, HoldEnter);
            return;
        }
        const Enemy* boss = find_boss();
        if (boss != nullptr && chance(0.8)) {
            // Seek the Boss's height so that runs also end by beating it.
            const int ship_centre = to_pixels(game.ship.y) + game.ship_height / 2;
            const int boss_centre = to_pixels(boss->y) + game.enemy_heights[boss->image] / 2;
            if (ship_centre < boss_centre - 4) press(held, HoldDown);
            if (ship_centre > boss_centre + 4) press(held, HoldUp);
            if (chance(0.3)) press(held, chance(0.5) ? HoldLeft : HoldRight);
        } else {
            press_direction(held);
        }
        if (chance(0.7)) press(held, HoldFire);
        if (chance(0.35)) press(held, HoldMissile);
        if (chance(0.1)) press(held, HoldBoost);
        if (chance(0.01)) press(held, HoldEnter);
        // Like the tally escape, this waits for the first choice made at or after the planned
        // frame.
        if (plan_.escape_at_stage_frame >= 0 && game.stage_frame >= plan_.escape_at_stage_frame)
            press(held, HoldEscape);
    }

    static void apply(const Held& held) {
        // Everything is let go first; otherwise keys of the choice before would stay down
        // alongside the new ones.
        headless::release_all_keys();
        for (int key : held.keys) headless::set_key(key, true);
        headless::set_pad_bits(held.pad);
        headless::set_mouse_button(held.mouse);
    }

    static Snapshot snapshot() {
        // Filled by position, and all members are int, so a changed order in Snapshot would still
        // compile and mix up the values.
        return {game.scene, game.play_state, game.stage_frame, game.score, game.hiscore, game.ending_frame};
    }

    // A run has just started (its first frame is about to be played): give it its plan.
    void note_progress() {
        // before_ still holds the scene from before the finished frame, so this is true once per
        // run, on its way from the title into play.
        if (game.scene == Play && before_.scene == Title) {
            ++counts_.runs;
            // Back to the defaults first, so that a draw that fails below means no extra life and
            // no escape rather than the plan of the run before.
            plan_ = Plan{};
            if (chance(0.75)) plan_.extra_life = pick(2000, 12000);
            if (chance(0.08)) plan_.escape_at_stage_frame = pick(50, 5000);
            if (chance(0.05)) plan_.escape_at_tally_frame = pick(1, 200);
            plan_.ending_wait = pick(60, 400);
            // Added to the life the run starts with. At 1500, a draw of 2000 gives 3500, which
            // lets runs live long enough to meet the Boss.
            game.ship.life += plan_.extra_life;
        }
    }

    // Lists the scene changes one frame may make: from the title only into play, from play to the
    // title or the Boss's defeat, from there to the ending or the title, and from the ending to
    // the title.
    void check_transition(const Snapshot& b) {
        const int from = b.scene, to = game.scene;
        const bool legal = from == to || (from == Title && to == Play) || (from == Play && to == Title) ||
                           (from == Play && to == BossDefeated) || (from == BossDefeated && to == Ending) ||
                           (from == BossDefeated && to == Title) || (from == Ending && to == Title);
        expect(legal, "scene " + std::to_string(from) + " went to scene " + std::to_string(to));
        // Leaving from the game-over state is not counted, since the sequence also goes to the
        // title by itself when it is over.
        if (from == Play && to == Title && game.play_state != GameOver) ++counts_.escapes;
        if (from == BossDefeated && to == Title) ++counts_.escapes;
        if (from == Play && to == BossDefeated) ++counts_.boss_kills;
        if (from == BossDefeated && to == Ending) ++counts_.endings;
        if (from == Ending && to == Title) ++counts_.back_from_ending;
        if (to == Play && game.play_state == Paused && b.play_state != Paused) ++counts_.pauses;
        // A game over that restarts after a pause counts again, because the state before it was
        // Paused.
        if (to == Play && game.play_state == GameOver && b.play_state != GameOver) ++counts_.game_overs;
    }

    void check_stage(const Snapshot& b) {
        if (b.scene == Play && b.play_state == Playing) {
            // Decided by the state before the frame, so it also holds for the frame that takes a
            // pause, loses the last life or escapes: such a frame still played and has to count.
            expect(game.stage_frame == b.stage_frame + 1, "a played frame did not advance the stage by one");
        } else if (b.scene == Title && game.scene == Play) {
            expect(game.stage_frame == 0, "a run started at stage frame " + std::to_string(game.stage_frame));
        } else {
            expect(game.stage_frame == b.stage_frame, "the stage moved in a frame that did not play");
        }
        const int bosses = count_bosses();
        expect(bosses <= 1, std::to_string(bosses) + " bosses at once");
        if (game.scene == Play && bosses == 1) {
            expect(game.stage_frame > 4200, "a boss before stage frame 4200");
            // Counts the frame in which the Boss appears and not those in which it is merely
            // present; before_bosses_ is updated only after this comparison.
            if (b.scene == Play && before_bosses_ == 0) ++counts_.bosses;
        }
        before_bosses_ = bosses;

        const std::string& music = headless::current_music();
        const bool siren = headless::sound_playing(game.warning_sound);
        const int s = game.stage_frame;
        switch (game.scene) {
            case Title:
            case BossDefeated:
                expect(music.empty(), "music '" + music + "' outside play and the ending");
                expect(!siren, "the siren outside play");
                break;
            case Play:
                // A pause on top of a game over has to stay silent as well, and only
                // saved_play_state tells it from an ordinary pause.
                if (game.play_state == GameOver || (game.play_state == Paused && game.saved_play_state == GameOver)) {
                    expect(music.empty() && !siren, "music or siren after the game was over");
                } else if (game.stage_music_started == 0) {
                    expect(music.empty() && !siren, "music before the first played frame");
                } else if (s <= 3000) {
                    expect(music == stage_music && !siren, "not the stage music at stage frame " + std::to_string(s));
                } else if (s <= 3200) {
                    expect(music.empty() && siren, "not the siren alone at stage frame " + std::to_string(s));
                } else {
                    expect(music == boss_music && !siren, "not the boss music at stage frame " + std::to_string(s));
                }
                // A pause taken during the game-over sequence ends in GameOver with the flag still set.
                expect(game.play_state != Paused || game.paused == 1, "paused without the paused flag");
                expect(game.paused == 0 || game.play_state != Playing, "playing with the paused flag set");
                break;
            case Ending:
                expect(!siren, "the siren in the ending");
                // The ending is silent through frame 450 and has its music from 451 on.
                expect(music == (game.ending_frame > 450 ? ending_music : std::string()),
                       "wrong music at ending frame " + std::to_string(game.ending_frame));
                expect(game.end_text_brightness >= 0 && game.end_text_brightness <= 255 &&
                           game.end_text_step >= -2 && game.end_text_step <= 2,
                       "end text brightness " + std::to_string(game.end_text_brightness) + " step " +
                           std::to_string(game.end_text_step));
                // The ship stops at 400 but moves in steps, so it may end up to 8 pixels beyond.
                expect(to_pixels(game.ship.x) <= 400 + 8, "the ship flew on past the ending's stop");
                break;
            default: break;
        }
    }

    // Values in free slots are mostly ignored, as the game may leave old data there. In live slots
    // the kinds, images and patterns have to be in range.
    void check_tables() {
        expect(game.ship.pose >= 0 && game.ship.pose <= 2, "ship pose " + std::to_string(game.ship.pose));
        for (const PlayerShot& s : game.player_shots) {
            if (s.alive == 0) continue;
            expect(s.alive == 1 && (s.kind == Spread || s.kind == Missile) && s.image == s.kind,
                   "a player shot of kind " + std::to_string(s.kind) + " image " + std::to_string(s.image));
        }
        for (const Enemy& e : game.enemies) {
            // Checked before the alive test, so the angle has to be finite in free slots too.
            expect(std::isfinite(e.angle), "an enemy's angle is not finite");
            if (!e.alive) continue;
            const bool kind_ok = e.kind == Dart || e.kind == Bouncer || e.kind == Ambusher || e.kind == Boss ||
                                 e.kind == Gunner;
            expect(e.alive == 1 && kind_ok && e.image >= 0 && e.image < enemy_image_count, "an enemy of kind " +
                                                                               std::to_string(e.kind) + " image " +
                                                                               std::to_string(e.image));
            // Each enemy has two attack patterns, and both have to be in range even if only one is
            // in use.
            for (int slot = 0; slot < 2; ++slot)
                expect(e.pattern[slot] >= 0 && e.pattern[slot] <= 7,
                       "attack pattern " + std::to_string(e.pattern[slot]));
        }
        for (const EnemyBullet& b : game.enemy_bullets) {
            if (b.alive == 0) continue;
            expect(b.alive == 1 && (b.image == 0 || b.image == 1), "a bullet of image " + std::to_string(b.image));
        }
        for (const Effect& f : game.effects) {
            if (!f.alive) continue;
            // The range test on the type depends on Wreck being the first and BossBlast the last
            // of the effect types.
            expect(f.alive == 1 && f.counter >= 0 && f.counter <= 30 && f.type >= Wreck && f.type <= BossBlast,
                   "an effect at counter " + std::to_string(f.counter) + " of type " + std::to_string(f.type));
        }
        int active = 0;
        for (const ShockWave& w : game.shock_waves) {
            // The flag has to be 0 or 1, because the next line adds it up as a count.
            expect(w.active == 0 || w.active == 1, "a shock wave's active flag is " + std::to_string(w.active));
            active += w.active;
            if (!w.active) continue;
            bool finite = std::isfinite(w.size);
            for (const Basis* basis : {&w.basis_a, &w.basis_b})
                for (const Vector3& row : *basis)
                    finite = finite && std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z);
            expect(finite, "a shock wave with a NaN or infinite size or square");
        }
        // Recounts the table and compares it with the separately kept counter, which catches a
        // spawn or a release that changed only one of the two.
        expect(game.shock_wave_count == active && active <= 16,
               "shock_wave_count " + std::to_string(game.shock_wave_count) + " with " + std::to_string(active) +
                   " active");
        if (game.scene == BossDefeated)
            expect(game.boss_slot >= 0 && game.boss_slot < 100, "boss slot " + std::to_string(game.boss_slot));
    }

    // The score may fall only when a run starts, and then exactly to 0. It therefore keeps its
    // value through the ending and back on the title, and the high score never drops and is never
    // behind it.
    void check_scores(const Snapshot& b) {
        expect(game.score % 10 == 0, "score " + std::to_string(game.score) + " is not a multiple of 10");
        expect(game.hiscore >= game.score, "hiscore " + std::to_string(game.hiscore) + " below score " +
                                               std::to_string(game.score));
        expect(game.hiscore >= b.hiscore, "the high score went down");
        const bool new_run = b.scene == Title && game.scene == Play;
        expect(new_run ? game.score == 0 : game.score >= b.score, "the score went down within a run");
    }

    // The plain ranges are tested first. As only the first failure is kept, an impossible scene or
    // state is reported as such and not as an odd result of the checks that build on it.
    void check_after_frame(int) {
        const Snapshot& b = before_;
        expect(game.scene == Title || game.scene == Play || game.scene == BossDefeated || game.scene == Ending,
               "scene " + std::to_string(game.scene));
        expect(game.play_state == Playing || game.play_state == Paused || game.play_state == GameOver,
               "play state " + std::to_string(game.play_state));
        expect(game.menu_selection == 0 || game.menu_selection == 1,
               "menu selection " + std::to_string(game.menu_selection));
        expect(game.quit_requested == 0, "the soak's input made the title quit");
        check_transition(b);
        check_stage(b);
        check_tables();
        check_scores(b);
    }

    int frames_;
    std::mt19937 random_;
    Held held_;
    int hold_left_ = 0;
    bool ship_moves_ = false;
    int knock_back_ = 0;
    Plan plan_;
    // The defaults describe the title screen, which is where the first frame begins.
    Snapshot before_;
    int before_bosses_ = 0;
    Counts counts_;
    // Empty means that no rule has been broken so far; on_frame and the test both rely on that.
    std::string failure_;
};

}  // namespace

TEST(Soak, WholeRunsKeepEveryTableScoreAndSceneLegal) {
    const int frames = soak_frames();
    // The game opens its files by relative path, so it has to run inside a folder with the assets.
    // The high score file is written there too.
    const std::string folder = test_support::enter_temp_folder_with_assets();
    game = {};
    gamelib::use_device(gamelib::DeviceKind::Headless);
    // Device, reset and seed all have to be in place before run_game, which does not return until
    // the run is closed.
    headless::reset();
    override_start_seed(game_seed);

    Soak checks(frames);
    // Both hooks hold a reference to the local checks object. They are taken out again right after
    // the run so that no later call can reach it once the test has ended.
    headless::set_frame_hook([&checks] { checks.on_frame(); });
    gamelib::set_call_hook([&checks](const gamelib::CallInfo& call) {
        // The hook is called on both sides of a call. Taking only the entering side checks each
        // presented frame once.
        if (call.call == gamelib::Call::Present && !call.leaving) checks.on_present();
    });
    const auto start = std::chrono::steady_clock::now();
    const int result = run_game(nullptr, nullptr, "", 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    headless::set_frame_hook(nullptr);
    gamelib::set_call_hook(nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(checks.failure(), "");
    EXPECT_EQ(game.quit_requested, 0) << "the soak's input made the title quit";
    // Catches a run that ended by some way other than the request to close, for example through
    // the title's END.
    EXPECT_EQ(headless::frame(), frames) << "the soak ended early";

    const Counts& c = checks.counts();
    std::printf("soak: %d frames in %.1f s, %.0f frames per second\n", frames, seconds, frames / seconds);
    std::printf("soak: %d runs, %d pauses, %d game overs, %d bosses met, %d beaten, %d endings, %d back to the "
                "title from the ending, %d escapes, %d ship moves\n",
                c.runs, c.pauses, c.game_overs, c.bosses, c.boss_kills, c.endings, c.back_from_ending, c.escapes,
                c.ship_moves);
    ::testing::Test::RecordProperty("frames_per_second", static_cast<int>(frames / seconds));

    // The soak only proves something if its runs went everywhere.
    EXPECT_GE(c.runs, 2);
    EXPECT_GE(c.pauses, 1);
    EXPECT_GE(c.game_overs, 1);
    EXPECT_GE(c.bosses, 1);
    EXPECT_GE(c.endings, 1);
    EXPECT_GE(c.back_from_ending, 1);

    // The high score was written at the end, as the last frame left it.
    std::ifstream in("HiScore.dat", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    // An ASSERT, since a missing file reads as no bytes and there would be nothing to compare.
    ASSERT_EQ(bytes.size(), 4u);
    // Made unsigned before the shifts so that the bytes can be cut out cleanly. The file holds
    // them lowest first: 0x00001234 would be stored as 34 12 00 00.
    const auto stored = static_cast<std::uint32_t>(stored_hiscore_value(game.hiscore));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{static_cast<unsigned char>(stored),
                                                 static_cast<unsigned char>(stored >> 8),
                                                 static_cast<unsigned char>(stored >> 16),
                                                 static_cast<unsigned char>(stored >> 24)}));
}
