/*
 * Checks how SDL's keyboard, gamepad and mouse codes turn into the engine's key codes and axis
 * numbers. The mappings are plain functions, so no window or device is needed. One test also
 * checks that the key names used by controls lead to the same code as the keyboard does.
 */
#include "frontend/input_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/input.h"

namespace cm {
namespace {

TEST(InputMap, DesktopKeysBecomeTheGamesCodes) {
    // Printable keys use their lower-case character code, so 'Q' folds to 'q' and SDLK_p is 112.
    // Keypad keys share the code of their main-keyboard twin, and -1 means the engine has no code
    // for the key.
    struct Case {
        int sdl;
        int code;
    } cases[] = {
        {SDLK_w, 'w'},           {SDLK_p, 112},
        {'Q', 'q'},              {SDLK_SPACE, key::Space},
        {SDLK_RETURN, key::Return}, {SDLK_KP_ENTER, key::Return},
        {SDLK_ESCAPE, key::Escape}, {SDLK_UP, key::UpArrow},
        {SDLK_LEFT, key::LeftArrow}, {SDLK_LSHIFT, key::LeftShift},
        {SDLK_RCTRL, key::RightControl}, {SDLK_5, '5'},
        {SDLK_KP_7, '7'},        {SDLK_CAPSLOCK, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(engineKeyForSdlKey(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

TEST(InputMap, KeysThatControlsNameMatchWhatTheKeyboardSends) {
    for (const char* name : {"p", "escape", "space", "return", "left shift", "up", "m"}) {
        auto code = keyCodeOf(name);
        ASSERT_TRUE(code) << name;
        // SDL looks the name up in its own table, so the two codes are reached separately before
        // they are compared.
        SDL_Keycode sdl = SDL_GetKeyFromName(name);
        ASSERT_NE(sdl, SDLK_UNKNOWN) << name;
        EXPECT_EQ(engineKeyForSdlKey(sdl), *code) << name;
    }
}

TEST(InputMap, GamepadButtonsAndAxesFollowTheStandardLayout) {
    EXPECT_EQ(engineKeyForControllerButton(SDL_CONTROLLER_BUTTON_A), key::JoystickButton0);
    EXPECT_EQ(engineKeyForControllerButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), key::JoystickButton4);
    EXPECT_EQ(engineKeyForControllerButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), key::JoystickButton5);
    // The D-pad reports as arrow keys, not as joystick buttons.
    EXPECT_EQ(engineKeyForControllerButton(SDL_CONTROLLER_BUTTON_DPAD_UP), key::UpArrow);
    EXPECT_EQ(engineAxisForControllerAxis(SDL_CONTROLLER_AXIS_LEFTX), 0);
    EXPECT_EQ(engineAxisForControllerAxis(SDL_CONTROLLER_AXIS_RIGHTY), 3);
    EXPECT_EQ(engineAxisForControllerAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 5);
    EXPECT_FLOAT_EQ(controllerAxisValue(32767), 1);
    // The raw range is lopsided: -32768 / 32767 would be slightly below -1, so the negative end
    // needs its own divisor or a limit.
    EXPECT_FLOAT_EQ(controllerAxisValue(-32768), -1);
    EXPECT_FLOAT_EQ(controllerAxisValue(0), 0);
}

TEST(InputMap, MouseButtons) {
    EXPECT_EQ(engineKeyForMouseButton(SDL_BUTTON_LEFT), key::Mouse0);
    // SDL numbers the middle button 2 and the right one 3, while here right comes before middle,
    // so subtracting one would swap them.
    EXPECT_EQ(engineKeyForMouseButton(SDL_BUTTON_RIGHT), key::Mouse1);
    EXPECT_EQ(engineKeyForMouseButton(SDL_BUTTON_MIDDLE), key::Mouse2);
}

}  // namespace
}  // namespace cm
