#pragma once
// Scene transitions: the play mode picked in the menu, timed loaders and the home scene.

#include "platform/core/component.h"

namespace game {

class check : public cm::Component {
public:
    static inline int msn = 0;
};

}  // namespace game
