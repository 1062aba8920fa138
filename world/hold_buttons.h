#pragma once
// Two hold-to-press controls that report while they are held.

#include "platform/core/component.h"

namespace game {

class Cameratest : public cm::Component {
public:
    static inline bool ispressed = false;
};

class pressed : public cm::Component {
public:
    static inline bool ispressed = false;
};

}  // namespace game
