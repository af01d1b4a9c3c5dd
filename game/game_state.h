// Every table and global of the game, in one aggregate so that `game = {}` resets it all.
#pragma once

#include <array>
#include <cstdint>

#include "gamelib.h"

using Fixed = std::int32_t;  // pixels x 32768

// Shifts as unsigned so that negative pixel counts are well defined too; to_fixed(10) is 327680.
// Arguments must lie within -65536 to 65535 for the result to fit in 32 bits.
constexpr Fixed to_fixed(int pixels) { return static_cast<Fixed>(static_cast<std::uint32_t>(pixels) << 15); }
// The shift rounds down, not towards zero: a value of -1 gives pixel -1, so something just left of
// the screen does not read as column 0.
constexpr int to_pixels(Fixed value) { return value >> 15; }

// Lies above every table size below, so it can never be a valid index; test for it before using a
// search result.
constexpr int free_slot_none = 32767;  // free-slot searches on a full table

// Table sizes.
constexpr int player_shot_slots = 100;
constexpr int enemy_slots = 100;
constexpr int effect_slots = 1000;
constexpr int enemy_bullet_slots = 1000;
constexpr int star_slots = 500;
constexpr int shock_wave_slots = 16;
// Also the length of the ship's explosion, which shows one image per frame.
constexpr int explosion_frame_count = 16;
constexpr int ship_pose_count = 3;
constexpr int shot_image_count = 2;
// The kind Gunner = 5 lies outside this range, so a kind cannot serve as an image index; Enemy has
// its own image field.
constexpr int enemy_image_count = 5;
constexpr int bullet_image_count = 2;
constexpr double half_turn = 3.14159;
constexpr double full_turn = 6.28318;

// The value 2 is unassigned, and run_scene_handler does nothing for a value outside this list.
enum Scene : std::int32_t { Title = 0, Play = 1, BossDefeated = 3, Ending = 4 };
enum PlayState : std::int32_t { Playing = 0, Paused = 1, GameOver = 2 };
// The values double as indices: update_player_shots looks up shot_widths by kind.
enum ShotKind : std::int32_t { Spread = 0, Missile = 1 };
// The opening of the stage picks a kind with next_rand() % 3, so 0, 1 and 2 must remain the kinds
// that may arrive at random.
enum EnemyKind : std::int32_t { Dart = 0, Bouncer = 1, Ambusher = 2, Boss = 3, Gunner = 5 };
enum EnemyState : std::int32_t { Destroyed = 25000, Crashed = 30000 };
enum EffectType : std::int32_t { Wreck = 0, Crash = 1, Spark = 2, BossBlast = 3 };
enum AttackPattern : std::int32_t {
    None = 0,
    AimedFan = 1,
    Ring = 2,
    AcceleratingStream = 3,
    WideBurst = 4,
    SpiralLine = 5,
    Straight = 6,
    NarrowBurst = 7,
};

struct Ship {
    Fixed x;
    Fixed y;
    std::int32_t pose;  // 0 level, 1 up, 2 down
    // Starts at 1500; game over begins when a play frame ends with it at 0 or below.
    std::int32_t life;
};

struct PlayerShot {
    // Whole pixels and pixels per frame, unlike the ship, enemies and enemy bullets, whose
    // positions are Fixed.
    std::int32_t x, y, vx, vy;
    std::int32_t alive;
    std::int32_t image;
    std::int32_t kind;
    // Counts updates since launch for missiles only; a spread shot stays at 0.
    std::int32_t age;
    std::int32_t damage;
};

using SlotPair = std::array<std::int32_t, 2>;  // attack slot 0, attack slot 1

struct Enemy {
    Fixed x;
    Fixed y;
    std::int32_t vx;
    std::int32_t vy;
    SlotPair muzzle_dx;
    SlotPair muzzle_dy;
    double angle;
    std::uint8_t alive;
    SlotPair pattern;
    SlotPair timer;
    SlotPair phase;
    std::int32_t kind;
    std::int32_t image;
    std::int32_t hit_points;
    std::int32_t state;
    std::int32_t score_value;
    SlotPair damage;
    SlotPair wait;
    SlotPair burst_length;
    SlotPair interval;
    SlotPair volley_count;
};

struct Effect {
    std::int32_t x, y, w, h;
    std::int32_t counter;
    std::uint8_t alive;
    std::int32_t type;
};

struct EnemyBullet {
    Fixed x, y, vx, vy;
    std::int32_t alive;
    std::int32_t image;
    std::int32_t damage;
};

struct Star {
    std::int32_t x, y, dx, dy;
    ColourValue colour;
};

using Basis = std::array<Vector3, 3>;  // rows 0, 1, 2

struct ShockWave {
    // Exactly 1 while the wave runs; a slot with any other value may be reused.
    std::int32_t active;
    Basis basis_a;  // the tilted square
    Basis basis_b;  // the flat square
    // Centre in screen pixels, with y measured from the top.
    std::int32_t cx, cy;
    // Half the side of each square, since the corners lie at plus and minus this distance along
    // two unit rows.
    float size;
    // Serves as both countdown and blend strength, the latter capped at 255.
    std::int32_t life;
};

// Handles and sizes, written once by the loaders.
struct Assets {
    SoundHandle shoot_sound, missile_sound, explosion_sound, pickup_sound, confirm_sound, cursor_sound,
        warning_sound, boost_sound, shock_wave_sound;
    std::array<ImageHandle, explosion_frame_count> explosion_frames;
    ImageHandle shock_wave_image, title_image, game_over_image;
    std::array<ImageHandle, ship_pose_count> ship_images;
    std::int32_t ship_width, ship_height;
    std::array<ImageHandle, shot_image_count> shot_images;
    std::array<std::int32_t, shot_image_count> shot_widths, shot_heights;
    std::array<ImageHandle, enemy_image_count> enemy_images;
    std::array<std::int32_t, enemy_image_count> enemy_widths, enemy_heights;
    std::array<ImageHandle, bullet_image_count> bullet_images;
    std::array<std::int32_t, bullet_image_count> bullet_widths, bullet_heights;
    FontHandle end_font, warning_font;
};

// The asset handles are a base of this struct, so clearing the whole of it drops them too, and the
// loaders must run again before anything is drawn.
struct GameState : Assets {
    // frame loop
    std::int32_t scene;
    // Read between frames: a non-zero value lets the current frame finish and then ends the loop.
    std::int32_t quit_requested;
    ColourValue white;

    // score
    std::int32_t score;
    std::int32_t hiscore;

    // play scene
    std::int32_t play_state;
    // The play_state that Enter replaced with Paused, written back on the next press.
    std::int32_t saved_play_state;
    std::uint8_t paused;
    // Stays set while Enter is down, so that one press toggles the pause once and not on every
    // frame.
    std::uint8_t enter_latch;
    std::int32_t stage_music_started;
    // Indexes explosion_frames while below 16, then keeps counting to time the banner.
    std::int32_t game_over_frame;
    std::int32_t banner_x;
    std::int32_t banner_y;

    // ship
    Ship ship;
    // Rewritten by each fire_player_shots call: 3 normally, 1 while the missile key is held.
    std::int32_t base_speed;
    // Consecutive frames with the boost key held, capped at 100 and cleared on release.
    std::int32_t boost_frames;

    // player shots
    std::array<PlayerShot, player_shot_slots> player_shots;
    std::uint8_t fire_latch;
    // Runs through 0 to 9 while the missile key is held; a launch is tried at 0.
    std::int32_t missile_cooldown;

    // enemies, effects, enemy bullets
    std::array<Enemy, enemy_slots> enemies;
    std::array<Effect, effect_slots> effects;
    std::array<EnemyBullet, enemy_bullet_slots> enemy_bullets;

    // stage timeline
    std::int32_t stage_frame;

    // title
    std::int32_t title_timer;
    std::int32_t menu_shown;
    std::int32_t menu_cooldown;
    std::int32_t menu_selection;
    std::int32_t logo_x;
    std::int32_t logo_y;

    // star field
    std::array<Star, star_slots> stars;

    // shock waves
    std::array<ShockWave, shock_wave_slots> shock_waves;
    // Must match the number of active waves, because a spawn is refused on this count before the
    // table is searched.
    std::int32_t shock_wave_count;

    // boss defeated
    std::int32_t boss_slot;
    std::int32_t defeat_frame;
    std::int32_t tally_end;

    // ending
    std::int32_t ending_frame;
    std::int32_t end_text_brightness;
    std::int32_t end_text_step;
    std::int32_t end_text_shown;
};

extern GameState game;

// Every increase of the score is followed by this.
inline void add_score(std::int32_t points) {
    game.score += points;
    // Raising the record along with the score means that a save at any moment, even in mid-game,
    // already holds the best value.
    if (game.score > game.hiscore) game.hiscore = game.score;
}
