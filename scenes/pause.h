#pragma once
// The pause panel, the rating prompt and the cross-promotion panel.

#include "platform/core/component.h"

namespace game {

class rate : public cm::Component {
public:
    static inline int alreadyRated = 0;
    static inline int callToRate = 0;
};

}  // namespace game
