/*
 * Looks for layout faults in a list of drawn elements, relying on the list being in drawing order.
 * A first pass marks what is hidden, under a later opaque element or slid out of the window. A
 * second pass tests each remaining element against the window and the banner strip, then against
 * those drawn after it, so a pair is reported at most once.
 */
#include "frontend/ui_check.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/scene_object.h"

namespace cm {

namespace {

using Kind = UiLayer::DrawnElement::Kind;

// The shared part must exceed the tolerance on both axes: spans 0-10 and 9-20 share 1, which a
// tolerance of 1 lets pass.
bool overlaps(const ScreenRect& a, const ScreenRect& b, float tolerance) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > tolerance && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > tolerance;
}

bool contains(const ScreenRect& outer, const ScreenRect& inner, float tolerance) {
    return inner.x0 >= outer.x0 - tolerance && inner.y0 >= outer.y0 - tolerance && inner.x1 <= outer.x1 + tolerance &&
           inner.y1 <= outer.y1 + tolerance;
}

// Strict: an object is not its own ancestor, and a null on either side gives false.
bool isAncestor(const SceneObject* a, const SceneObject* b) {
    if (!a || !b) return false;
    for (const SceneObject* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

std::string nameOf(const UiLayer::DrawnElement& e) {
    if (e.object) return e.object->path();
    switch (e.kind) {
        case Kind::Backdrop: return "the popup backdrop";
        case Kind::Banner: return "the advert banner";
        case Kind::FullScreenAdvert: return "the full-screen advert";
        default: return "an element";
    }
}

std::string where(const ScreenRect& r) {
    char b[96];
    std::snprintf(b, sizeof b, " (%.0f,%.0f-%.0f,%.0f)", r.x0, r.y0, r.x1, r.y1);
    return b;
}

// Backdrops, banners and full-screen adverts are not checked themselves; they matter only for what
// they do to other elements.
bool looked(Kind k) { return k == Kind::Control || k == Kind::Label || k == Kind::Map || k == Kind::Panel || k == Kind::Shape; }
bool reads(Kind k) { return k == Kind::Control || k == Kind::Label || k == Kind::Map; }

}  // namespace

std::vector<std::string> checkLayout(const std::vector<UiLayer::DrawnElement>& drawn, float width, float height,
                                     const ScreenRect& banner, const LayoutCheckOptions& options) {
    const float t = options.tolerance;
    std::vector<std::string> problems;
    const size_t n = drawn.size();
    // Hidden: covered whole by an opaque panel (or the full-screen advert, or a popup's backdrop)
    // drawn after it that is not its own ancestor.
    std::vector<bool> hidden(n, false);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n && !hidden[i]; ++j) {
            const auto& cover = drawn[j];
            if (!cover.opaque || cover.kind == Kind::Banner) continue;
            if (isAncestor(cover.object, drawn[i].object) || cover.object == drawn[i].object) continue;
            // No tolerance here: a cover half a pixel short hides nothing. Covers are tried one at
            // a time, so two panels that only together cover an element leave it visible.
            if (contains(cover.rect, drawn[i].rect, 0)) hidden[i] = true;
        }
    const ScreenRect window{0, 0, width, height};
    // A panel slid out of the window (to slide in later) is not on screen.
    for (size_t i = 0; i < n; ++i)
        if (drawn[i].slid && !overlaps(drawn[i].rect, window, 0)) hidden[i] = true;
    // An empty strip means no banner, which skips the strip test.
    const bool haveBanner = banner.x1 > banner.x0 && banner.y1 > banner.y0;
    for (size_t i = 0; i < n; ++i) {
        const auto& e = drawn[i];
        if (!looked(e.kind) || hidden[i]) continue;
        if (!contains(window, e.rect, t)) problems.push_back(nameOf(e) + where(e.rect) + " is not all inside the window");
        if (haveBanner && e.safeArea && overlaps(e.rect, banner, t))
            problems.push_back(nameOf(e) + where(e.rect) + " reaches into the advert banner's strip");
        // A turned element still gets the window and strip tests above, but takes no part in the
        // pair tests.
        if (e.turned) continue;
        for (size_t j = i + 1; j < n; ++j) {
            const auto& o = drawn[j];
            if (hidden[j] || o.turned || o.object == e.object) continue;
            // Parents and children may overlap, as a label does on its button.
            if (isAncestor(e.object, o.object) || isAncestor(o.object, e.object)) continue;
            if (!overlaps(e.rect, o.rect, t)) continue;
            // Here o was drawn later, so it lies on top. A panel drawn before a label is simply
            // its background and gives no report.
            if (reads(e.kind) && reads(o.kind))
                problems.push_back(nameOf(e) + where(e.rect) + " and " + nameOf(o) + where(o.rect) + " overlap");
            else if (reads(e.kind) && (o.kind == Kind::Panel || o.kind == Kind::Banner))
                problems.push_back(nameOf(e) + where(e.rect) + " is partly under " + nameOf(o) + where(o.rect));
        }
    }
    return problems;
}

}  // namespace cm
