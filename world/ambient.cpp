#include "world/ambient.h"

#include <string>

namespace game {

void CurrentInputText::onEveryFrame() {
    if (!InputSettings) return;
    int mode = static_cast<int>(InputSettings->ControlInput);
    // Other values are shown as their number, as an enumeration prints one it has no name for.
    Text->text = mode == 0 ? "Keyboard" : mode == 1 ? "Joystick" : std::to_string(mode);
}

}  // namespace game
