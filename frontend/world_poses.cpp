/*
 * Answers pose questions from an open-addressing hash table keyed by object address. of() makes
 * room, searches with find(), and on a miss calls itself for the parent, so a chain fills from the
 * root down and siblings share the parent's entry. The reference it returns points into the table
 * and lasts only until that grows or is emptied.
 */
#include "frontend/world_poses.h"

#include "platform/core/scene_object.h"

namespace cm {

void WorldPoses::clear() {
    if (used_ == 0) return;
    for (Slot& s : slots_) s.object = nullptr;
    used_ = 0;
}

WorldPoses::Slot& WorldPoses::find(const SceneObject* object) {
    // The mask wraps correctly only for a power-of-two size, and the probe ends only at a match or
    // a free slot.
    size_t mask = slots_.size() - 1;
    size_t h = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9e3779b97f4a7c15ull;
    for (size_t i = (h >> 20) & mask;; i = (i + 1) & mask)
        if (slots_[i].object == object || slots_[i].object == nullptr) return slots_[i];
}

void WorldPoses::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& s : old)
        if (s.object) find(s.object) = s;
}

const WorldPose& WorldPoses::of(const SceneObject& object) {
    // With 1024 slots, the call made when 512 are taken doubles the table.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot* slot = &find(&object);
    if (slot->object) return slot->pose;
    const Transform& t = object.transform();
    WorldPose pose;
    if (const SceneObject* parent = object.parent()) {
        // Same steps as Transform::position, rotation and lossyScale.
        const WorldPose p = of(*parent);
        pose.position = p.position + p.rotation * scale(p.scale, t.localPosition());
        pose.rotation = (p.rotation * t.localRotation()).normalized();
        pose.scale = scale(p.scale, t.localScale());
        slot = &find(&object);   // the parent's questions may have moved the table
    } else {
        pose.position = t.localPosition();
        pose.rotation = t.localRotation();
        pose.scale = t.localScale();
    }
    slot->object = &object;
    slot->pose = pose;
    ++used_;
    return slot->pose;
}

}  // namespace cm
