#pragma once
// The prize wheel: spins on request and leaves its prize pending for the fortune panel.

#include "platform/core/component.h"

namespace game {

class SpinWheel : public cm::Component {
public:
    static inline int spin = 0;
    static inline int winnerNumber = 0;
    static inline bool b = false;
};

}  // namespace game
