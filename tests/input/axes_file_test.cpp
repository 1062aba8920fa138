// The input axes file: the shipped file defines every axis the game reads, keys and sticks feed
// them in -1..1, and a broken file is refused with a message naming the file and the axis.
#include <gtest/gtest.h>

#include "platform/input/axes_file.h"
#include "platform/input/input.h"

namespace {

// Loads input axes from the shipped file and from short texts, then checks the axis values or the
// error message. The loaders return an empty string on success and a message otherwise. Each test
// has its own Input: it is loaded, given keys or stick positions, and stepped with beginFrame
// before an axis is read. The shipped file is read from the source tree, so editing its bindings
// or speeds can change these results.
const std::string kShipped = std::string(COBBLE_SOURCE_DIR) + "/content/input/axes.json";

TEST(AxesFile, TheShippedFileDefinesEveryAxisTheGameReads) {
    cm::Input input;
    ASSERT_EQ(cm::loadAxesFile(kShipped, input), "");
    for (const char* name : {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Jump", "KeyboardThrottle",
                             "KeyboardPitch", "KeyboardRoll", "KeyboardYaw", "Right_Y", "Left_Y", "Left_X",
                             "Right_X"})
        EXPECT_TRUE(input.hasAxis(name)) << name;
}

struct AxisCase {
    const char* name;
    const char* axis;
    int key;            // held for a second, or -1
    int stick;          // joystick axis index moved, or -1
    float stickValue;
    float expected;
};

// Keys are held for one second, so 0.5 for the collective means it moves by 0.5 per second, while
// the pitch, roll and yaw keys reach their full 1 in that time. The 0 rows guard against overlap:
// a walking key, an arrow or the on-screen stick must not move a helicopter axis. Signs differ per
// stick axis: Right_Y passes -1 through, while Left_Y turns -0.8 into 0.8.
const AxisCase kAxisCases[] = {
    {"I raises the collective", "KeyboardThrottle", 'i', -1, 0, 0.5f},   // a slow lever
    {"K lowers it below zero", "KeyboardThrottle", 'k', -1, 0, -0.5f},
    {"T pitches the nose down", "KeyboardPitch", 't', -1, 0, 1},
    {"F rolls left", "KeyboardRoll", 'f', -1, 0, -1},
    {"L yaws right", "KeyboardYaw", 'l', -1, 0, 1},
    {"walking forward does not touch the collective", "KeyboardThrottle", 'w', -1, 0, 0},
    {"the arrows do not pitch the helicopter", "KeyboardPitch", 273, -1, 0, 0},
    {"right stick up reads negative", "Right_Y", -1, 3, -1, -1},
    {"left stick forward is nose down", "Left_Y", -1, 1, -0.8f, 0.8f},
    {"left stick x passes through", "Left_X", -1, 0, 0.6f, 0.6f},
    {"right stick x inside the dead zone reads 0", "Right_X", -1, 2, 0.05f, 0},
    {"the on-foot axis still reads WASD", "Vertical", 'w', -1, 0, 1},
    {"the on-screen stick pushed up walks forward", "Vertical", -1, 7, 0.6f, 0.6f},
    {"the on-screen stick to the left walks left", "Horizontal", -1, 6, -0.5f, -0.5f},
    {"the on-screen stick steers", "DriveSteer", -1, 6, 0.7f, 0.7f},
    {"the on-screen stick pushed up drives on", "DriveThrottle", -1, 7, 0.8f, 0.8f},
    {"the on-screen stick pulled back brakes", "DriveBrake", -1, 7, -0.9f, 0.9f},
    {"the on-screen stick does not fly the helicopter", "Left_X", -1, 6, 0.7f, 0},
};

class AxisCases : public testing::TestWithParam<AxisCase> {};

TEST_P(AxisCases, ReadsInMinusOneToOne) {
    const AxisCase& c = GetParam();
    cm::Input input;
    ASSERT_EQ(cm::loadAxesFile(kShipped, input), "");
    if (c.key >= 0) input.pressKey(c.key);
    // Index 0 is a real stick axis, used by Left_X, so only a negative number means that none is
    // moved.
    if (c.stick >= 0) input.setJoystickAxis(c.stick, c.stickValue);
    // 50 frames of 0.02 make the one second that the expected values assume.
    for (int i = 0; i < 50; ++i) input.beginFrame(0.02f);
    EXPECT_NEAR(input.axis(c.axis), c.expected, 1e-4f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AxesFile, AxisCases, testing::ValuesIn(kAxisCases));

// Half a second at 0.5 per second leaves the collective at 0.25, and two seconds without a key
// must not change it. The pitch axis behaves differently: after a second released it is back at
// exactly 0, with no remainder or overshoot.
TEST(AxesFile, TheCollectiveStaysWhereItIsLeft) {
    cm::Input input;
    ASSERT_EQ(cm::loadAxesFile(kShipped, input), "");
    input.pressKey('i');
    for (int i = 0; i < 25; ++i) input.beginFrame(0.02f);
    input.releaseKey('i');
    for (int i = 0; i < 100; ++i) input.beginFrame(0.02f);
    EXPECT_NEAR(input.axis("KeyboardThrottle"), 0.25f, 1e-4f);
    // The pitch keys spring back.
    input.pressKey('t');
    for (int i = 0; i < 50; ++i) input.beginFrame(0.02f);
    input.releaseKey('t');
    for (int i = 0; i < 50; ++i) input.beginFrame(0.02f);
    EXPECT_EQ(input.axis("KeyboardPitch"), 0);
}

// The mentions text is searched for as a substring, so the rest of the message may be reworded
// without breaking a case.
struct BadCase {
    const char* text;
    const char* mentions;
};

// Messages point at an entry by index and, where it has one, by name. The last three rows cover
// different limits: 1e400 does not fit a double and fails while parsing, 1e300 fits but lies
// outside the allowed range, and 4294967297 is 2^32 + 1, which would become the valid axis 1 if
// cut to 32 bits before the range check.
const BadCase kBadCases[] = {
    {"{\"axes\": [ {\"name\": \"A\", \"positive\": \"w\"} ", "not valid JSON"},
    {"[1, 2]", "\"axes\" list"},
    {"{\"axes\": [{\"name\": \"Fly\", \"positive\": \"banana\"}]}", "axes[0] (\"Fly\"): \"positive\": unknown key \"banana\""},
    {"{\"axes\": [{\"name\": \"A\", \"positive\": \"w\"}, {\"name\": \"B\", \"joystickAxis\": \"middle z\"}]}",
     "axes[1] (\"B\")"},
    {"{\"axes\": [{\"positive\": \"w\"}]}", "\"name\""},
    {"{\"axes\": [{\"name\": \"A\", \"positive\": \"w\", \"gravty\": 3}]}", "unknown key \"gravty\""},
    {"{\"axes\": [{\"name\": \"A\", \"positive\": \"w\", \"gravity\": -1}]}", "\"gravity\""},
    {"{\"axes\": [{\"name\": \"A\"}]}", "neither keys"},
    {"{\"axes\": [{\"name\": \"A\", \"mouse\": \"x\", \"joystickAxis\": 1}]}", "not both"},
    // Numbers beyond what the game can hold are refused, never an abort (fuzz found the first).
    {"{\"axes\": [{\"name\": \"A\", \"joystickAxis\": 0, \"deadZone\": 1e400}]}", "number overflow"},
    {"{\"axes\": [{\"name\": \"A\", \"joystickAxis\": 0, \"deadZone\": 1e300}]}", "\"deadZone\" must be a number from 0 to 1000000"},
    {"{\"axes\": [{\"name\": \"A\", \"joystickAxis\": 4294967297}]}", "\"joystickAxis\" must be 0..7"},
};

class BadFiles : public testing::TestWithParam<BadCase> {};

TEST_P(BadFiles, AreRefusedAndLeaveTheAxesAlone) {
    cm::Input input;
    // Axes exist before the failed load, so the last check can show that a refused text does not
    // clear them.
    input.defineDefaultAxes();
    // The file name is only a label for the message here; the content comes from the text.
    std::string err = cm::loadAxesText(GetParam().text, "broken.json", input);
    EXPECT_NE(err.find("broken.json"), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().mentions), std::string::npos) << err;
    EXPECT_TRUE(input.hasAxis("Horizontal"));
}

INSTANTIATE_TEST_SUITE_P(AxesFile, BadFiles, testing::ValuesIn(kBadCases));

// A file that cannot be opened is reported through the same returned string, with the full path in
// it.
TEST(AxesFile, AMissingFileIsAClearError) {
    cm::Input input;
    std::string err = cm::loadAxesFile("/nonexistent/axes.json", input);
    EXPECT_NE(err.find("/nonexistent/axes.json"), std::string::npos);
}

// Standard JSON has no comments, so this covers both forms the loader accepts: a line comment
// before the object and a block comment inside an entry.
TEST(AxesFile, CommentsAreAllowed) {
    cm::Input input;
    EXPECT_EQ(cm::loadAxesText("// keys\n{\"axes\": [{\"name\": \"A\", /* up */ \"positive\": \"w\"}]}", "x", input), "");
    EXPECT_TRUE(input.hasAxis("A"));
}

}  // namespace
