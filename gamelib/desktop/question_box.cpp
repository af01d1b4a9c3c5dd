// The start-up question: a native message box through SDL, or none on the headless device.
#include <SDL.h>

#include "desktop_device.h"
#include "device_choice.h"
#include "gamelib.h"
#include "headless.h"

int show_question_box(const char* text, const char* caption) {
    // Tests and tools never block on a dialog: the headless device plays in a window.
    if (gamelib::current_device() == gamelib::DeviceKind::Headless) return 2;
    // The window's video starts while the player reads the question.
    gamelib::prepare_display();

    constexpr int ok = 1;
    constexpr int cancel = 2;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ok, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, cancel, "Cancel"},
    };
    // SDL has no question type; information is the nearest, and on X11 no type draws an icon.
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        nullptr,
        caption ? caption : "",
        text ? text : "",
        SDL_arraysize(buttons),
        buttons,
        nullptr,
    };
    int pressed = -1;  // stays -1 when the box is closed without a button
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return cancel;
    return pressed == ok ? ok : cancel;
}
