/*
 * Translates SDL's key, button and axis numbers into the engine's, one stateless function per kind
 * of input. Codes without a counterpart give -1, which callers must check before using the result
 * as an index. Several inputs may share one engine code, so the source cannot be recovered from
 * it.
 */
#include "frontend/input_map.h"

#include <SDL.h>

#include <algorithm>

#include "platform/input/input.h"

namespace cm {

int engineKeyForSdlKey(int k) {
    // Letters are folded to lower case, so 'Q' (81) gives 'q' (113).
    if (k >= 'A' && k <= 'Z') return k - 'A' + 'a';
    // Printable ASCII and the control keys below space have the same codes in both.
    if ((k >= 32 && k < 127) || k == SDLK_BACKSPACE || k == SDLK_TAB || k == SDLK_RETURN || k == SDLK_ESCAPE)
        return k;
    // SDL codes for keys without a character lie far above ASCII, so they pass the range test and
    // need naming here.
    switch (k) {
        case SDLK_DELETE: return 127;
        case SDLK_KP_ENTER: return key::Return;
        case SDLK_UP: return key::UpArrow;
        case SDLK_DOWN: return key::DownArrow;
        case SDLK_RIGHT: return key::RightArrow;
        case SDLK_LEFT: return key::LeftArrow;
        case SDLK_RSHIFT: return key::RightShift;
        case SDLK_LSHIFT: return key::LeftShift;
        case SDLK_RCTRL: return key::RightControl;
        case SDLK_LCTRL: return key::LeftControl;
        case SDLK_RALT: return key::RightAlt;
        case SDLK_LALT: return key::LeftAlt;
        // SDL places keypad 0 after keypad 9, so it cannot join the 1 to 9 range below.
        case SDLK_KP_0: return '0';
        default: break;
    }
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return '1' + (k - SDLK_KP_1);
    // F1 to F12 are consecutive in SDL, so F5 gives 286; F13 and up fall through to -1.
    if (k >= SDLK_F1 && k <= SDLK_F12) return 282 + (k - SDLK_F1);
    return -1;
}

int engineKeyForMouseButton(int b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return key::Mouse0;
        // SDL counts the middle button before the right one and the engine the other way round, so
        // subtracting an offset would swap them.
        case SDL_BUTTON_RIGHT: return key::Mouse1;
        case SDL_BUTTON_MIDDLE: return key::Mouse2;
        case SDL_BUTTON_X1: return key::Mouse2 + 1;
        case SDL_BUTTON_X2: return key::Mouse2 + 2;
        default: return -1;
    }
}

int engineKeyForControllerButton(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return key::JoystickButton0 + 0;
        case SDL_CONTROLLER_BUTTON_B: return key::JoystickButton0 + 1;
        case SDL_CONTROLLER_BUTTON_X: return key::JoystickButton0 + 2;
        case SDL_CONTROLLER_BUTTON_Y: return key::JoystickButton0 + 3;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return key::JoystickButton4;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return key::JoystickButton5;
        case SDL_CONTROLLER_BUTTON_BACK: return key::JoystickButton0 + 6;
        case SDL_CONTROLLER_BUTTON_START: return key::JoystickButton0 + 7;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return key::JoystickButton0 + 8;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return key::JoystickButton0 + 9;
        // The d-pad yields the same codes as the keyboard's arrows, so game code cannot tell them
        // apart.
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return key::UpArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return key::DownArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return key::LeftArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return key::RightArrow;
        default: return -1;
    }
}

int engineAxisForControllerAxis(int a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX: return 0;
        // Only the index is translated; the sign stays SDL's, where a stick pushed down is
        // positive.
        case SDL_CONTROLLER_AXIS_LEFTY: return 1;
        case SDL_CONTROLLER_AXIS_RIGHTX: return 2;
        case SDL_CONTROLLER_AXIS_RIGHTY: return 3;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return 4;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return 5;
        default: return -1;
    }
}

// -32768 / 32767 falls just below -1, hence the clamp. Triggers, which SDL reports from 0 up, give
// 0..1; no dead zone is applied.
float controllerAxisValue(int raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

}  // namespace cm
