#pragma once
// The rotors' visual objects: spun every frame by the shaft (and, for the tail, the yaw effort)
// and faded by a transparency curve, so a rotor at speed reads as a translucent disc.

#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/ref.h"
#include "platform/render/render.h"

namespace HelicopterController::physics {

class HelicopterController;

// The two rotors share their fields and differ only in what drives them.
class PropellerRotation : public cm::Component {
public:
    cm::Ref<HelicopterController> _helicopterController;
    cm::Ref<cm::SceneObject> _shaft;
    cm::Ref<cm::MeshRenderer> _shaftRenderer;
    cm::Vec3 _rotationAxis{0, 1, 0};   // in the rotor object's own axes
    float _rotationMultiplier = 50;    // degrees per frame per unit of drive
    cm::ResponseCurve _shaftTransparencyCurve;

    void onEveryFrame() override;
    float opacity() const { return alpha; }

    template <class T>
    static void registerFields(cm::TypeRegistration<T>& type) {
        // The members are the base's; the registration wants them as members of T.
        auto own = []<class M>(M PropellerRotation::*m) -> M T::* { return m; };
        type.field("_helicopterController", own(&PropellerRotation::_helicopterController))
            .field("_shaft", own(&PropellerRotation::_shaft))
            .field("_shaftRenderer", own(&PropellerRotation::_shaftRenderer))
            .field("_rotationAxis", own(&PropellerRotation::_rotationAxis))
            .field("_rotationMultiplier", own(&PropellerRotation::_rotationMultiplier))
            .field("_shaftTransparencyCurve", own(&PropellerRotation::_shaftTransparencyCurve));
    }

protected:
    // Spin drive (the angle per frame is drive x multiplier) and the curve's input.
    virtual float spinDrive(const HelicopterController& heli) const = 0;
    virtual float opacityInput(const HelicopterController& heli) const = 0;

private:
    float alpha = 0;
};

// Main rotor: spun and faded by the shaft value. The angle is per frame, not per second.
class PropellerTopRotation : public PropellerRotation {
public:
    static void registerType(cm::TypeRegistration<PropellerTopRotation>& type) { registerFields(type); }

protected:
    float spinDrive(const HelicopterController& heli) const override;
    float opacityInput(const HelicopterController& heli) const override;
};

// Tail rotor: spun by the shaft plus the yaw effort, faded by the yaw effort alone.
class PropellerRearRotation : public PropellerRotation {
public:
    static void registerType(cm::TypeRegistration<PropellerRearRotation>& type) { registerFields(type); }

protected:
    float spinDrive(const HelicopterController& heli) const override;
    float opacityInput(const HelicopterController& heli) const override;
};

}  // namespace HelicopterController::physics
