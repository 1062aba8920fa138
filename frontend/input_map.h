#pragma once
// How the desktop's keys, mouse buttons and gamepads reach the engine's key codes and joystick
// axes. Gamepads go through SDL's game-controller mapping, so any known pad has the same layout:
// A, B, X, Y are joystick buttons 0..3, the shoulders 4 and 5, back 6, start 7, the stick
// presses 8 and 9; the d-pad works as the arrow keys; the sticks are axes 0..3 and the triggers
// 4 and 5.

namespace cm {

// The engine's code for an SDL key code, or -1 when the game has no such key.
int engineKeyForSdlKey(int sdlKeycode);
// The engine's code for an SDL mouse button (1 left, 2 middle, 3 right), or -1.
int engineKeyForMouseButton(int sdlButton);
// The engine's code for an SDL game-controller button, or -1.
int engineKeyForControllerButton(int sdlButton);
// The engine's joystick axis index for an SDL game-controller axis, or -1.
int engineAxisForControllerAxis(int sdlAxis);
// An SDL axis value (-32768..32767) as -1..1.
float controllerAxisValue(int raw);

}  // namespace cm
