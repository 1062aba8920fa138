#pragma once
// The fortune panel: pays for spins and pays out the wheel's prizes.

#include "platform/core/component.h"

namespace game {

class fortune : public cm::Component {
public:
    static inline int addDiamond = 0;
    static inline int addCoin = 0;
};

}  // namespace game
