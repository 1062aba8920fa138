#pragma once
// The world place of scene objects, worked out once per frame however many renderers and joints
// ask: an object's pose is its parent's pose applied to its local values, looked up in a table
// that is emptied every frame. Asking the transform itself walks the parent chain again for
// every question (position, rotation and scale each), which for a model's node several levels
// down costs more than drawing it. The numbers are the same as the transform's own.

#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace cm {

class SceneObject;

struct WorldPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

class WorldPoses {
public:
    // Forgets every pose (call once per frame, before the first question).
    void clear();
    const WorldPose& of(const SceneObject& object);

private:
    struct Slot {
        const SceneObject* object = nullptr;
        WorldPose pose;
    };
    Slot& find(const SceneObject* object);
    void grow();

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace cm
