// The UI layer's safe area, popups and its record of what it drew.
#include <imgui.h>

#include "frontend/ui_layer.h"
#include "platform/core/engine.h"
#include "platform/ui/popups.h"
#include "platform/ui/ui.h"

namespace cm {

CanvasFrame UiLayer::frameOf(const Canvas& canvas, float width, float height) const {
    CanvasFrame frame = canvasFrame(canvas.referenceWidth, canvas.referenceHeight, width, height);
    // The canvas's top edge comes down to the banner's strip; its bottom stays on the window's.
    if (canvas.safeArea && safeTop_ > 0 && frame.scale > 0) frame.root.h = std::max(0.0f, frame.root.h - safeTop_ / frame.scale);
    return frame;
}

bool UiLayer::setAsidePopup(Engine& engine, SceneObject& o, const CanvasRect& parent, const CanvasFrame& frame, float) {
    if (drawingPopups_) return false;
    Popup* popup = o.getComponent<Popup>();
    if (!popup || !popup->enabled()) return false;
    if (popupStack(engine).isShown(*popup)) setAside_.push_back({o.weak_from_this(), parent, frame, safeAreaNow_});
    return true;   // shown: drawn after the canvases; waiting: not drawn at all
}

void UiLayer::drawPopups(Engine& engine, float width, float height) {
    if (setAside_.empty()) return;
    std::vector<Popup*> order = popupStack(engine).shown();
    Popup* front = order.empty() ? nullptr : order.back();
    drawingPopups_ = true;
    for (Popup* popup : order) {
        for (const SetAside& a : setAside_) {
            auto o = a.object.lock();
            if (!o || o.get() != &popup->object()) continue;
            if (popup == front && popup->modal) {
                // What lies under the popup in front dims and takes no press and no key.
                ScreenRect all{0, 0, width, height};
                list_->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), IM_COL32(4, 6, 10, 115));
                targets_.push_back({all, TargetKind::Blocker, {}, nullptr, 0, true});
                keyTargetsLive_ = keyTargets_.size();
                noteDrawn(DrawnElement::Kind::Backdrop, nullptr, all, true);
            }
            safeAreaNow_ = a.safeArea;
            drawElement(engine, *o, a.parent, a.frame, height, false);
        }
    }
    drawingPopups_ = false;
    safeAreaNow_ = true;
}

void UiLayer::noteDrawn(DrawnElement::Kind kind, const SceneObject* o, const ScreenRect& r, bool opaque) {
    if (!keepDrawn_) return;
    DrawnElement e;
    e.kind = kind;
    e.object = o;
    e.rect = r;
    e.turned = turnedDepth_ > 0;
    e.slid = slidDepth_ > 0;
    e.opaque = opaque;
    e.safeArea = safeAreaNow_;
    drawn_.push_back(e);
}

}  // namespace cm
