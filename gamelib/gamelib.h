// The game library: every operation the game calls, with the game's names and arguments.
// Drawing goes into one 320 x 240 back buffer owned by the library; the device behind it
// (desktop window or headless) is chosen before init_library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using ImageHandle = std::int32_t;
using SoundHandle = std::int32_t;
using FontHandle = std::int32_t;
using ColourValue = std::uint32_t;

// ---- start-up, window and system ----------------------------------------------------
int set_windowed_mode(int windowed);                 // 1 = window; full screen is the default
int set_window_scale(double rate_x, double rate_y);  // negative rate_y = same as rate_x
int set_window_caption(const char* caption);
int set_screen_mode(int width, int height, int colour_bits, int refresh_rate);
int enable_log_file(int enabled);
int init_library();          // 0 on success, -1 on failure (reason in last_library_error())
int shut_down_library();
const char* last_library_error();
int pump_window_messages();  // non-zero once the window has been closed
int present_back_buffer();
int wait_milliseconds(int ms);
int select_draw_target(int target);  // -2 = the back buffer
int clear_draw_target();
int set_archive_extension(const char* extension);
int set_texture_filter(int mode);  // 1 = bilinear for scaled drawing

// The start-up question box: returns 1 for OK, 2 for Cancel or a box that was closed or
// could not be shown.
int show_question_box(const char* text, const char* caption);
// A start-up failure that ends the program: the line goes to stderr and, when the desktop device
// has a display, into an error box too; returns once the box is closed.
void report_start_up_failure(const char* line, const char* caption);

// ---- drawing --------------------------------------------------------------------------
ColourValue make_color(int red, int green, int blue);
int draw_image(int x, int y, ImageHandle image, int transparent);
int draw_image_stretched(int x1, int y1, int x2, int y2, ImageHandle image, int transparent);
int draw_rectangle(int x1, int y1, int x2, int y2, ColourValue colour, int fill);  // x2, y2 exclusive
int plot_pixel(int x, int y, ColourValue colour);
int set_blend_mode(int mode, int strength);  // 0 none, 2 additive

struct Vector3 {
    float x, y, z;
};

// 24 bytes: position, colour as blue, green, red, alpha, texture coordinates.
struct TexturedVertex {
    float x, y, z;
    std::uint8_t b, g, r, a;
    float u, v;
};
static_assert(sizeof(TexturedVertex) == 24);

// Triangles (three vertices each, in list order) through the default 3D view.
int draw_textured_triangles(const TexturedVertex* vertices, int triangle_count, ImageHandle texture,
                            int transparent);

// ---- images and text ------------------------------------------------------------------
int delete_all_images(int flag);
ImageHandle load_image_file(const char* path, int flag);
int load_image_frames(const char* path, int count, int across, int down, int width, int height,
                      ImageHandle* handles, int flag);
int get_image_size(ImageHandle image, int* width, int* height);

FontHandle make_font(const char* face, int size, int thickness, int font_type, int char_set,
                     int edge_size, int italic, int slot, int id);
int print_text(int x, int y, const char* text, ColourValue colour, ColourValue edge_colour);
int print_formatted_text(int x, int y, ColourValue colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int print_text_with_font(int x, int y, const char* text, ColourValue colour, FontHandle font,
                         ColourValue edge_colour, int vertical);

// ---- sound and music ------------------------------------------------------------------
int delete_all_sounds(int flag);
SoundHandle load_sound_file(const char* path, int buffer_count, int unused);
int start_sound(SoundHandle sound, int play_type, int from_start);  // 0 to the end, 1 background, 3 loop
int halt_sound(SoundHandle sound);
int play_music_file(const char* path, int play_type);
int halt_music();

// ---- input ----------------------------------------------------------------------------
int is_key_down(int scan_code);  // DirectInput scan code
int read_joypad_bits(int pad);   // 0x01 down, 0x02 left, 0x04 right, 0x08 up, 0x10/0x20/0x40 buttons 1-3
int check_any_input(int kinds);  // 1 keys, 2 joypad, 4 mouse buttons

// ---- maths and random -----------------------------------------------------------------
int random_up_to(int max);  // 0..max inclusive, the library's own generator
void seed_library_random(std::uint32_t seed);
Vector3* cross_vectors(Vector3* out, const Vector3* a, const Vector3* b);
Vector3* normalize_vector(Vector3* out, const Vector3* in);

// ---- saving files ---------------------------------------------------------------------
// Where a file replacement stopped.
enum class SaveStep {
    saved,           // the new contents are on disk
    follow_link,     // a symbolic link on the way could not be read
    not_a_file,      // the name is taken by a folder (error EISDIR) or something else that is no file
    open_file,       // the existing file may not be written; it is left as it was
    make_temporary,  // no new file could be made beside it, and it was not there to write into
    write,           // writing or flushing the data failed; the old file is whole unless in_place
    replace,         // the new file could not take the old one's place
};

struct SaveResult {
    SaveStep step = SaveStep::saved;
    int error = 0;          // the errno of the step that failed
    bool in_place = false;  // written into the existing file: its folder refused a new one
    std::string target;     // the file written, symbolic links followed
};

// Replaces the file at `path` with `size` bytes so that a failure at any step leaves the old
// file whole: a temporary file beside it, flushed to disk and renamed over it, then the folder
// flushed. Where the folder takes no new file, or lets none replace this one (a sticky shared
// folder), but the file is writable, the bytes go into the file in place. A symbolic link
// stays: the file it names gets the bytes.
SaveResult replace_file(const char* path, const void* bytes, std::size_t size);
