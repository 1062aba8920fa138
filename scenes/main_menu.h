#pragma once
// The main menu: character selection, play modes, panels and links.

#include "platform/core/component.h"

namespace game {

// Character selection in the main menu.
class menu : public cm::Component {
public:
    static inline bool equal = false;
    static inline int Human = 0;
};

}  // namespace game
