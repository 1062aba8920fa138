#pragma once
// The map manager: the car shop, the rating suggestion and the skill bar of the city.

#include "platform/core/component.h"

namespace game {

class manager : public cm::Component {
public:
    static inline int CS = 0;
    static inline bool closeShop = true;   // the one static that starts true
};

}  // namespace game
