#pragma once
// The rubbish collection: fifteen pieces, each recorded two seconds after it is delivered.

#include "platform/core/component.h"

namespace game {

class trashmanager : public cm::Component {
public:
    static inline bool allbools = false;   // nothing sets it, as designed
    static inline int m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0, m6 = 0, m7 = 0, m8 = 0;
    static inline int m9 = 0, m10 = 0, m11 = 0, m12 = 0, m13 = 0, m14 = 0, m15 = 0;
};

}  // namespace game
