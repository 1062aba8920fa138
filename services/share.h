#pragma once
// The share button: at the end of the frame in which it is pressed, hands Android a plain-text
// send request carrying this game's store link. Despite the names no screenshot is taken; only
// text is shared. In the editor nothing is sent.

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace game {

class Share : public cm::Component {
    // True from a request until it has been handed to Android; deliberately read by nothing, and
    // it does not hold back a second request.
    bool isProcessing = false;

public:
    void ShareTo();
    cm::Routine ShareScreenshot();

    bool processing() const { return isProcessing; }   // for tests

    static void registerType(cm::TypeRegistration<Share>& type);
};

}  // namespace game
