#pragma once
// The input axes file (content/input/axes.json): the named axes the game reads, each fed by keys
// or by an analogue source (a joystick stick or the mouse).
//
//   {"axes": [
//     {"name": "KeyboardYaw", "positive": "d", "negative": "a", "gravity": 3, "sensitivity": 3},
//     {"name": "Left_X", "joystickAxis": "left x", "deadZone": 0.1},
//     {"name": "Mouse X", "mouse": "x", "sensitivity": 0.1}
//   ]}
//
// Keys: "positive", "negative", "altPositive", "altNegative" (key names as keyCodeOf knows
// them), "gravity", "sensitivity", "deadZone", "snap", "invert", and at most one of
// "joystickAxis" ("left x", "left y", "right x", "right y", "left trigger", "right trigger", the
// on-screen stick's "touch x" and "touch y", or the index 0..7) and "mouse" ("x" or "y").

#include <string>

namespace cm {

class Input;

// Replaces the axes of `input` with those of the file. Returns an error text naming the file and
// the axis, empty on success; on an error the input's axes are left as they were.
std::string loadAxesFile(const std::string& path, Input& input);
// The same from the file's text; `source` names it in errors.
std::string loadAxesText(const std::string& text, const std::string& source, Input& input);

}  // namespace cm
