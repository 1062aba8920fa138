#pragma once
// The boat mission: steer the boat through the gates of its course against the countdown.

#include "platform/core/component.h"

namespace game {

class boatMission : public cm::Component {
public:
    static inline int wallNumber = 0;
};

}  // namespace game
