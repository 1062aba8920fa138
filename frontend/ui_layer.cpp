/*
 * Turns the active canvases into ImGui draw-list shapes once a frame and turns pointer and key
 * input into presses on what was drawn. draw() walks the object trees and, while painting, appends
 * hit rectangles and key names to targets_ and keyTargets_ in drawing order; press() and keyDown()
 * search those lists backwards, so the thing painted last wins. Input is therefore answered from
 * the latest drawing, and loadFonts() has to run before any text can be fitted. What is held lives
 * in separate lists that outlast the frame, keyed by pointer id or key code, and release() and
 * keyUp() empty them. Targets and held entries refer to scene objects weakly, so an object may die
 * between a drawing and the input that follows it.
 */
#include "frontend/ui_layer.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "frontend/scene_gather.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/map.h"
#include "platform/ui/overlay.h"
#include "platform/ui/touch_stick.h"
#include "platform/ui/ui_sounds.h"
#include "platform/ui/ui.h"

namespace cm {

namespace {

// Tried in order, and the first file that exists is used, so a face earlier in the list wins where
// several are installed.
const char* kFontCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
};

// Latin with its accents, dashes, quotes, the ellipsis and the arrows.
const ImWchar kGlyphRanges[] = {0x0020, 0x017F, 0x2010, 0x2027, 0x2190, 0x2193, 0};

ImU32 toColor(const Color& c, float alphaScale = 1) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

// A positive k moves each channel that fraction of the way to white, a negative one scales it
// towards black; alpha is kept. A channel of 0.5 becomes 0.56 with k = 0.12 and 0.39 with k =
// -0.22.
Color shade(const Color& c, float k) {
    if (k >= 0) return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
    return {c.r * (1 + k), c.g * (1 + k), c.b * (1 + k), c.a};
}

// The weights add up to 1, so white gives 1 and black 0; green counts most. Control colours use it
// both to grey a disabled button and to choose dark or white text.
float luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Any word other than "left" and "right", the empty string included, means centred.
int alignOf(const std::string& a) {
    if (a == "left") return -1;
    if (a == "right") return 1;
    return 0;
}

// The short name a control shows for its key: "P", "ESC", "SPACE".
void keyBadgeText(const std::string& key, char* out, size_t n) {
    // The loop keeps one byte free for the terminator, so a long name is cut at n - 1 characters;
    // n must be at least 1.
    size_t k = 0;
    const char* src = key.c_str();
    if (key == "escape") src = "esc";
    else if (key == "return" || key == "enter") src = "enter";
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (; *src && k + 1 < n; ++src) out[k++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*src)));
    out[k] = 0;
}

}  // namespace

// Loads one face at several sizes, so that text is drawn from a glyph set near its real size.
// Whichever branch runs, fontCount_ ends up at least 1, which fontFor relies on.
void UiLayer::loadFonts(const std::string& fontPath, std::string* warning) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    std::string path = fontPath;
    // Only an empty path starts the search. A given path that does not exist is not replaced by a
    // candidate; it ends at the built-in font below.
    if (path.empty())
        for (const char* c : kFontCandidates)
            if (std::filesystem::exists(c)) {
                path = c;
                break;
            }
    // Ascending order matters: fontFor takes the first size that is large enough. The count may
    // not exceed the length of fonts_ and fontSizes_.
    const float sizes[4] = {18, 30, 48, 80};
    fontCount_ = 0;
    if (!path.empty() && std::filesystem::exists(path)) {
        for (float s : sizes) {
            ImFontConfig cfg;
            // The two small sizes are rasterised at double horizontal resolution for smoother
            // placement between pixels; the large ones go without, which keeps the atlas smaller.
            cfg.OversampleH = s < 40 ? 2 : 1;
            cfg.OversampleV = 1;
            cfg.PixelSnapH = false;
            // ImGui keeps the pointer to the glyph ranges until the atlas is built, so that array
            // must outlive this call; it has static storage.
            ImFont* f = io.Fonts->AddFontFromFileTTF(path.c_str(), s, &cfg, kGlyphRanges);
            if (!f) break;
            fonts_[fontCount_] = f;
            fontSizes_[fontCount_] = s;
            ++fontCount_;
        }
    }
    // Reached when no path was found, the file is absent or its first size failed to load. A
    // failure at a later size keeps the sizes already loaded and gives no warning.
    if (fontCount_ == 0) {
        if (warning) *warning = "no font found (looked for DejaVu Sans); using ImGui's small built-in font";
        ImFontConfig cfg;
        cfg.SizePixels = 13;
        fonts_[0] = io.Fonts->AddFontDefault(&cfg);
        fontSizes_[0] = 13;
        fontCount_ = 1;
    }
    io.Fonts->Build();
}

// Prefers shrinking a larger font to stretching a smaller one, with 5% of slack: with all four
// sizes loaded, 31 px asks for 29.45 and gets the 30 font, while 32 px asks for 30.4 and gets the
// 48. Beyond the largest size the last font is stretched.
ImFont* UiLayer::fontFor(float px) const {
    for (int i = 0; i < fontCount_; ++i)
        if (fontSizes_[i] >= px * 0.95f) return fonts_[i];
    return fonts_[fontCount_ - 1];
}

// A finger and a key count alike, so a button pressed by its key looks pressed too. The handle of
// a dead object locks to null and matches no live one.
bool UiLayer::isHeld(const SceneObject* o) const {
    for (const auto& h : pointersHeld_)
        if (auto p = h.control.lock(); p.get() == o) return true;
    for (const auto& h : keysHeld_)
        if (auto p = h.control.lock(); p.get() == o) return true;
    return false;
}

namespace {

// A half-open range inside the caller's text. Nothing is copied, so a Line is valid only as long
// as that text.
struct Line {
    const char* begin;
    const char* end;
};

// Newline is left out on purpose: the wrapping treats it as a forced break, not as a gap to skip.
bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Breaks `text` into lines no wider than `width` at spaces only (a newline always breaks, two
// make an empty line). Returns false when some word alone is wider than `width`.
bool wrapAtSpaces(const ImFont* font, float px, const char* text, const char* end, float width, std::vector<Line>& out) {
    out.clear();
    bool allFit = true;
    const char* p = text;
    while (p < end) {
        const char* lineStart = p;
        const char* lineEnd = p;   // end of the last word that fits
        const char* q = p;
        while (q < end && *q != '\n') {
            const char* wordEnd = q;
            while (wordEnd < end && !isSpace(*wordEnd) && *wordEnd != '\n') ++wordEnd;
            // Measured from the line's start to the word's end, so the gaps between words count
            // but the spaces after the last word do not.
            float w = font->CalcTextSizeA(px, FLT_MAX, 0, lineStart, wordEnd).x;
            // q still points at this word, so the next line begins with it. If "ab cd" fits but
            // "ab cd ef" does not, the lines are "ab cd" and "ef".
            if (w > width && lineEnd != lineStart) break;   // this word starts the next line
            if (w > width) allFit = false;                    // one word alone is too wide
            lineEnd = wordEnd;
            q = wordEnd;
            while (q < end && isSpace(*q)) ++q;
            // A word too wide by itself has been accepted, since it must go somewhere and the scan
            // must advance; it gets the line alone.
            if (w > width) break;
        }
        // When p stands on a newline the inner loop does not run and this adds an empty line:
        // "a\n\nb" gives "a", "" and "b".
        out.push_back({lineStart, lineEnd});
        p = q;
        // At most one newline is consumed per line, which is what keeps a second one as an empty
        // line. A single newline at the very end adds no line.
        if (p < end && *p == '\n') ++p;
        while (p < end && isSpace(*p)) ++p;
    }
    return allFit;
}

// The ellipsis in UTF-8, U+2026, which lies in the 0x2010 to 0x2027 range requested from the font.
const char* kEllipsis = "\xE2\x80\xA6";

// The longest start of [begin, end) that fits `width` with an ellipsis after it.
std::string ellipsized(const ImFont* font, float px, const char* begin, const char* end, float width) {
    float dots = font->CalcTextSizeA(px, FLT_MAX, 0, kEllipsis).x;
    const char* cut = end;
    while (cut > begin && font->CalcTextSizeA(px, FLT_MAX, 0, begin, cut).x + dots > width) {
        // Steps back one byte, then over continuation bytes (those of the form 10xxxxxx), so the
        // cut lands on the start of a character and not inside one.
        --cut;
        while (cut > begin && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80) --cut;   // whole UTF-8 characters
    }
    while (cut > begin && isSpace(cut[-1])) --cut;
    // Trailing spaces are gone by now, so the dots touch the last word. If not even one character
    // fits, the result is the ellipsis alone, whatever its width.
    return std::string(begin, cut) + kEllipsis;
}

}  // namespace

// Wraps at the asked size and retries smaller until the lines fit or the floor is reached; only
// then is text cut. Null or empty text, no loaded font or a size below 1 gives no lines, which
// callers read as nothing to draw.
UiLayer::FittedText UiLayer::fitText(const char* text, float width, float height, float px) const {
    FittedText out;
    if (!text || !*text || fontCount_ == 0 || px < 1) return out;
    const char* end = text + std::strlen(text);
    width = std::max(width, 1.0f);
    // The floor is half the asked size but not under 9 px: 30 px may shrink to 15, and 12 px to 9.
    // A request already below 9 is neither shrunk nor enlarged, because the loop stops at its
    // first pass.
    const float minPx = std::max(9.0f, px * 0.5f);
    std::vector<Line> lines;
    ImFont* font = nullptr;
    bool fits = false;
    for (;;) {
        font = fontFor(px);
        bool wordsFit = wrapAtSpaces(font, px, text, end, width, lines);
        // The lines may exceed the height by 15%, since glyphs seldom fill their whole line box.
        // Two lines at 24 px need 48 and still pass in a rectangle 42 high, whose limit is 48.3.
        fits = wordsFit && static_cast<float>(lines.size()) * px <= height * 1.15f;
        if (fits || px <= minPx) break;
        // Steps of 8%: 30 becomes 27.6, then about 25.4. The max makes the last step land exactly
        // on the floor, which ends the loop.
        px = std::max(minPx, px * 0.92f);
    }
    out.pixelSize = px;
    size_t maxLines = lines.size();
    // At least one line is kept even in a very flat rectangle. With a height of 40 at 15 px the
    // limit is 46, so three lines remain.
    if (!fits) maxLines = std::max<size_t>(1, static_cast<size_t>(height * 1.15f / px));
    for (size_t i = 0; i < lines.size() && i < maxLines; ++i) {
        // True only when lines are being dropped. That line is then cut from the rest of the whole
        // text rather than from its own words, so it fills the width before the ellipsis.
        bool last = i + 1 == maxLines && maxLines < lines.size();
        const Line& l = lines[i];
        float w = font->CalcTextSizeA(px, FLT_MAX, 0, l.begin, l.end).x;
        if (last || w > width) out.lines.push_back(ellipsized(font, px, l.begin, last ? end : l.end, width));
        else out.lines.emplace_back(l.begin, l.end);
    }
    return out;
}

ScreenRect UiLayer::drawText(const char* text, const ScreenRect& r, float px, uint32_t color, int align, bool shadow) {
    FittedText fitted = fitText(text, r.width(), r.height(), px);
    if (fitted.lines.empty()) return {};
    // fitText may have shrunk the text, so the font is chosen again from the final size; that
    // gives the same font the lines were measured with.
    px = fitted.pixelSize;
    ImFont* font = fontFor(px);
    float lineHeight = px;
    // The block is centred vertically, so lines that use the height tolerance spill equally above
    // and below.
    float y = r.y0 + (r.height() - static_cast<float>(fitted.lines.size()) * lineHeight) * 0.5f;
    // The shadow fades with the text: 45% of its alpha, so opaque text gets 114.
    ImU32 shadowColor = IM_COL32(0, 0, 0, static_cast<int>(((color >> IM_COL32_A_SHIFT) & 0xFF) * 0.45f));
    float shadowOffset = std::max(1.0f, px * 0.06f);
    // Starts inside out, left at the right edge and right at the left edge, so that the min and
    // max in the loop close it around the drawn lines.
    ScreenRect bounds{r.x1, y, r.x0, y + static_cast<float>(fitted.lines.size()) * lineHeight};
    for (const std::string& line : fitted.lines) {
        const char* s = line.c_str();
        const char* e = s + line.size();
        float w = font->CalcTextSizeA(px, FLT_MAX, 0, s, e).x;
        float x = align < 0 ? r.x0 : align > 0 ? r.x1 - w : r.x0 + (r.width() - w) * 0.5f;
        if (shadow) list_->AddText(font, px, ImVec2(x + shadowOffset, y + shadowOffset), shadowColor, s, e);
        list_->AddText(font, px, ImVec2(x, y), color, s, e);
        bounds.x0 = std::min(bounds.x0, x);
        bounds.x1 = std::max(bounds.x1, x + w);
        y += lineHeight;
    }
    return bounds;
}

UiImage UiLayer::imageFor(const std::string& path) {
    // Without a source or a path the texture is 0, which callers test before drawing.
    return imageSource_ && !path.empty() ? imageSource_(path) : UiImage{};
}

void UiLayer::drawImage(const UiImage& image, const ScreenRect& r, float border, float drawnBorder, uint32_t tint) {
    auto id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(image.texture));
    // A border needs the picture's size to become a texture fraction, so a picture of unknown size
    // is stretched whole.
    if (border <= 0 || image.width <= 0 || image.height <= 0) {
        list_->AddImage(id, ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ImVec2(0, 0), ImVec2(1, 1), tint);
        return;
    }
    // Nine pieces: the corners as they are, the edges stretched along, the middle both ways. A
    // rectangle too small for two borders gets borders of half its size.
    float u = std::min(border / static_cast<float>(image.width), 0.5f);
    float v = std::min(border / static_cast<float>(image.height), 0.5f);
    float bx = std::min(drawnBorder, r.width() * 0.5f), by = std::min(drawnBorder, r.height() * 0.5f);
    const float xs[4] = {r.x0, r.x0 + bx, r.x1 - bx, r.x1}, ys[4] = {r.y0, r.y0 + by, r.y1 - by, r.y1};
    const float us[4] = {0, u, 1 - u, 1}, vs[4] = {0, v, 1 - v, 1};
    // Pieces without width or height are skipped, as happens to the middle when the two borders
    // use up the rectangle.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
                list_->AddImage(id, ImVec2(xs[i], ys[j]), ImVec2(xs[i + 1], ys[j + 1]), ImVec2(us[i], vs[j]),
                                ImVec2(us[i + 1], vs[j + 1]), tint);
}

// A shape name not listed here is drawn as a plain rectangle.
void UiLayer::drawPanelShape(const Panel& panel, const ScreenRect& sr, float s) {
    ImU32 c = toColor(panel.color);
    const std::string& shape = panel.shape;
    if (shape == "disc") {
        ImVec2 centre((sr.x0 + sr.x1) * 0.5f, (sr.y0 + sr.y1) * 0.5f);
        list_->AddCircleFilled(centre, std::min(sr.width(), sr.height()) * 0.5f, c, 64);
    } else if (shape == "wedge") {
        ImVec2 tip((sr.x0 + sr.x1) * 0.5f, sr.y1);
        // The sweep is the full opening angle in degrees, so half goes to each side of straight
        // up. Above 180 the outline would no longer be convex, which PathFillConvex requires.
        float half = std::clamp(panel.sweep, 0.5f, 180.0f) * kDegToRad * 0.5f;
        const float up = -kPi / 2;   // screen y grows downwards
        list_->PathLineTo(tip);
        // The radius is the full height of the rectangle, so a wide wedge can reach past its
        // sides. One segment is used for 3 degrees, with a minimum of four: a sweep of 60 gets 20.
        list_->PathArcTo(tip, sr.height(), up - half, up + half, std::max(4, static_cast<int>(panel.sweep / 3)));
        list_->PathFillConvex(c);
    } else if (shape == "triangle") {
        list_->AddTriangleFilled(ImVec2(sr.x0, sr.y0), ImVec2(sr.x1, sr.y0), ImVec2((sr.x0 + sr.x1) * 0.5f, sr.y1), c);
    } else if (shape == "rounded") {
        list_->AddRectFilled(ImVec2(sr.x0, sr.y0), ImVec2(sr.x1, sr.y1), c, std::min(sr.height() * 0.3f, 16 * s));
    } else {
        list_->AddRectFilled(ImVec2(sr.x0, sr.y0), ImVec2(sr.x1, sr.y1), c);
    }
}

// Rebuilds all that input is matched against, while the held lists are left alone so that a press
// survives from frame to frame. The banner strip must be known before the canvases are laid out.
void UiLayer::draw(Engine& engine, const SceneGather& scene, float width, float height, float px, float py) {
    list_ = ImGui::GetBackgroundDrawList();
    pointerX_ = px;
    pointerY_ = py;
    width_ = width;
    height_ = height;
    targets_.clear();
    keyTargets_.clear();
    keyTargetsLive_ = 0;
    setAside_.clear();
    drawn_.clear();
    turnedDepth_ = 0;
    slidDepth_ = 0;
    // The strip the advert banner keeps at the top: the canvases are laid out below it.
    safeTop_ = 0;
    bannerStrip_ = {};
    if (auto* overlays = engine.services.get<ScreenOverlays>(); overlays && overlays->bannerStrip > 0) {
        // Capped at half the window, so canvases keep some room however small the window is.
        safeTop_ = std::min(height * 0.5f, overlays->bannerStrip * canvasFrame(1280, 720, width, height).scale);
        bannerStrip_ = {0, 0, width, safeTop_};
    }
    // The view maps turn with: the deepest camera that paints the whole view (one drawing over
    // it without clearing the sky, like the pause camera, is not where the player looks from).
    for (auto it = scene.cameras.rbegin(); it != scene.cameras.rend(); ++it)
        if ((*it)->isActiveAndEnabled() && (*it)->clearSky) {
            const SceneObject& eye = (*it)->object();
            // The map point is two-dimensional: its y is the ground's z. If no camera qualifies,
            // the view of an earlier frame stays in use.
            MapPoint p = mapPointOf(eye);
            viewX_ = p.x;
            viewZ_ = p.y;
            viewYaw_ = mapHeadingOf(eye);
            break;
        }
    for (Canvas* canvas : scene.canvases) {
        // A canvas inside another canvas is drawn with that one's tree.
        bool nested = false;
        for (SceneObject* p = canvas->object().parent(); p; p = p->parent())
            if (p->getComponent<Canvas>()) nested = true;
        if (!nested) drawCanvas(engine, *canvas, width, height);
    }
    // Popups follow the canvases and overlays come last. This order decides both what covers what
    // and which target a press finds first.
    drawPopups(engine, width, height);
    drawOverlays(engine, width, height);
}

// The root element takes the frame's rectangle as it is: a canvas object's own UiRect, local
// position and turn are not applied.
void UiLayer::drawCanvas(Engine& engine, Canvas& canvas, float width, float height) {
    CanvasFrame frame = frameOf(canvas, width, height);
    safeAreaNow_ = canvas.safeArea;
    drawElement(engine, canvas.object(), frame.root, frame, height, true);
}

// Lays out one element, paints it in the order panel, map, control, label, then recurses into its
// children. Targets are pushed in the same order, so a child lies above its parent for input as
// well. The depth counters raised here are lowered before the end, so a return added in between
// would leave them wrong.
void UiLayer::drawElement(Engine& engine, SceneObject& o, const CanvasRect& parent, const CanvasFrame& frame,
                          float height, bool root) {
    // An inactive element drops its whole subtree, and with it the hit rectangles and keys.
    if (!o.activeSelf()) return;
    if (!root && setAsidePopup(engine, o, parent, frame, height)) return;
    // Without an enabled UiRect an element covers its parent's rectangle.
    CanvasRect rect = parent;
    const UiRect* ur = root ? nullptr : o.getComponent<UiRect>();
    if (ur && ur->enabled()) rect = layoutRect(*ur, parent);
    // An element also moves by its object's local position (x, y in reference pixels): that is
    // how an animation clip slides a panel in and out.
    const bool slid = !root && (o.transform().localPosition().x != 0 || o.transform().localPosition().y != 0);
    if (!root) {
        Vec3 slide = o.transform().localPosition();
        rect.x += slide.x;
        rect.y += slide.y;
    }
    slidDepth_ += slid;
    ScreenRect sr = toScreen(rect, frame, height);
    const float s = frame.scale;

    Panel* panel = o.getComponent<Panel>();
    Control* control = o.getComponent<Control>();
    TextLabel* label = o.getComponent<TextLabel>();

    // An element turned about z turns with its children: what they draw is turned afterwards,
    // about the element's pivot.
    float turn = root ? 0.0f : o.transform().localEulerAngles().z;
    // Brings an angle of 180 or more to the equivalent negative one: 350 becomes -10.
    if (turn >= 180) turn -= 360;
    const bool turned = std::fabs(turn) > 0.01f;
    // Vertices from this index on belong to this element and its children; the turn at the end
    // moves just those.
    const int firstVertex = list_->VtxBuffer.Size;

    if (panel && panel->enabled() && panel->color.a > 0.003f) {
        if (!panel->image.empty()) {
            if (UiImage im = imageFor(panel->image); im.texture)
                drawImage(im, sr, panel->border, panel->border * s, toColor(panel->color));
        } else {
            drawPanelShape(*panel, sr, s);
        }
        // Only panels with the "rect" shape, pictures included, stop presses; other shapes let
        // them through to what lies below. The blocker is pushed before this element's control and
        // children, so they still win.
        if (panel->color.a > 0.01f && panel->shape == "rect")
            targets_.push_back({sr, TargetKind::Blocker, {}, nullptr, 0, true});
        if (!root) {
            bool rectangle = !panel->image.empty() || panel->shape == "rect" || panel->shape == "rounded";
            // The counter is raised for the children only later, so it is raised here briefly to
            // mark the panel itself as turned.
            turnedDepth_ += turned;
            noteDrawn(rectangle ? DrawnElement::Kind::Panel : DrawnElement::Kind::Shape, &o, sr,
                      rectangle && (panel->image.empty() || panel->border > 0) && panel->color.a >= 0.8f);
            turnedDepth_ -= turned;
        }
    }
    if (MapView* map = o.getComponent<MapView>(); map && map->enabled()) {
        drawMap(engine, *map, sr, s);
        noteDrawn(DrawnElement::Kind::Map, &o, sr);
    }
    if (TouchStick* stick = o.getComponent<TouchStick>(); stick && stick->shown())
        targets_.push_back({sr, TargetKind::Stick, o.weak_from_this(), &o, 0, true});
    // In touch mode sr itself grows, so the control's target and a label on the same object use
    // the larger rectangle, while children are still laid out in rect.
    if (control && control->enabled()) {
        // On a touch screen a control is never smaller than a thumb.
        if (touchMode_) sr = atLeast(sr, thumbPixels_, width_, height_);
        bool held = isHeld(&o);
        bool hover = sr.contains(pointerX_, pointerY_);
        Color c = control->color;
        if (!control->interactable) {
            // A disabled control is 60% grey of its own brightness and 40% its colour, at 55%
            // alpha: pure red becomes roughly 0.53, 0.13, 0.13.
            float l = luminance(c);
            c = {l * 0.6f + c.r * 0.4f, l * 0.6f + c.g * 0.4f, l * 0.6f + c.b * 0.4f, c.a * 0.55f};
        } else if (held) {
            c = shade(c, -0.22f);
        } else if (hover) {
            c = shade(c, 0.12f);
        }
        float rounding = std::min(sr.height() * 0.3f, 16 * s);
        // The shadow under a held button shrinks from 3 reference pixels to 1, which makes it look
        // pushed down.
        float lift = held ? 1 * s : 3 * s;
        UiImage skin = imageFor(control->skin);
        // A control with an almost transparent colour paints no box, but its picture, label and
        // target are still handled below.
        if (c.a > 0.003f) {
            list_->AddRectFilled(ImVec2(sr.x0, sr.y0 + lift), ImVec2(sr.x1, sr.y1 + lift),
                                 IM_COL32(0, 0, 0, static_cast<int>(70 * c.a)), rounding);
            list_->AddRectFilled(ImVec2(sr.x0, sr.y0), ImVec2(sr.x1, sr.y1), toColor(c), rounding);
            if (skin.texture)
                // The skin's corners are rounded over a quarter of its height: drawn as wide as the
                // plain button's rounding, so that they fall on its corners at any size.
                drawImage(skin, sr, static_cast<float>(skin.height) * 0.25f, rounding,
                          toColor(Color{1, 1, 1, c.a}));
            list_->AddRect(ImVec2(sr.x0 + 0.5f, sr.y0 + 0.5f), ImVec2(sr.x1 - 0.5f, sr.y1 - 0.5f),
                           toColor(shade(c, 0.3f), 0.6f), rounding, 0, std::max(1.0f, s));
        }
        if (!control->image.empty())
            if (UiImage im = imageFor(control->image); im.texture)
                list_->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(im.texture)), ImVec2(sr.x0, sr.y0),
                                       ImVec2(sr.x1, sr.y1), ImVec2(0, 0), ImVec2(1, 1),
                                       toColor(Color{1, 1, 1, control->interactable ? 1.0f : 0.55f}), rounding);
        if (!control->label.empty()) {
            // 42% of the height, between 14 and 40 reference pixels: a button 64 high at scale 1
            // asks for about 26.9.
            float px = std::clamp(sr.height() * 0.42f, 14 * s, 40 * s);
            Color text = luminance(c) > 0.62f ? Color{0.08f, 0.08f, 0.1f, 1} : Color{1, 1, 1, 1};
            ScreenRect inner{sr.x0 + 8 * s, sr.y0, sr.x1 - 8 * s, sr.y1};
            drawText(control->label.c_str(), inner, px, toColor(text, control->interactable ? 1.0f : 0.6f), 0,
                     luminance(c) <= 0.62f);
        }
        if (!control->key.empty()) {
            // A key name that keyCodeOf does not know gets neither a badge nor a key target.
            if (auto code = keyCodeOf(control->key)) {
                keyTargets_.push_back({*code, o.weak_from_this(), control->closesOnEscape});
                char badge[24];
                keyBadgeText(control->key, badge, sizeof badge);
                float px = std::max(11.0f, 14 * s);
                ImFont* f = fontFor(px);
                ImVec2 ts = f->CalcTextSizeA(px, FLT_MAX, 0, badge);
                float pad = 4 * s;
                ImVec2 b1(sr.x1 - 4 * s, sr.y0 + 4 * s);
                // The badge is anchored at the top right corner and grows to the left with its
                // text.
                ImVec2 b0(b1.x - ts.x - 2 * pad, b1.y);
                ImVec2 b2(b1.x, b1.y + ts.y + pad);
                list_->AddRectFilled(ImVec2(b0.x, b0.y), b2, IM_COL32(10, 12, 18, 170), 4 * s);
                list_->AddText(f, px, ImVec2(b0.x + pad, b0.y + pad * 0.5f), IM_COL32(255, 236, 150, 255), badge);
            }
        }
        // A closing control without a key of its own still answers Escape. One with a known key
        // was pushed above with the same closing mark.
        if (control->closesOnEscape && control->key.empty()) keyTargets_.push_back({key::Escape, o.weak_from_this(), true});
        // Pushed for a disabled control too, so a press on it is taken by the UI and does not
        // reach the world behind.
        targets_.push_back({sr, TargetKind::Control, o.weak_from_this(), &o, 0, control->interactable});
        noteDrawn(DrawnElement::Kind::Control, &o, sr);
    }
    if (label && label->enabled() && !label->text.empty() && label->color.a > 0.003f) {
        float px = label->fontSize * s;
        ScreenRect text = drawText(label->text.c_str(), sr, px, toColor(label->color), alignOf(label->align), true);
        if (text.x1 > text.x0) noteDrawn(DrawnElement::Kind::Label, &o, text);
    }
    if (turned) ++turnedDepth_;
    for (SceneObject* child : o.children()) {
        if (child->getComponent<Canvas>()) {
            // A nested canvas restarts from the window with its own reference size.
            if (child->activeSelf())
                if (Canvas* nested = child->getComponent<Canvas>(); nested->enabled()) {
                    // The root width times the scale turns reference pixels back into window
                    // pixels, from which the nested canvas computes its own frame.
                    CanvasFrame f = frameOf(*nested, frame.root.w * s, height);
                    bool outer = safeAreaNow_;
                    safeAreaNow_ = nested->safeArea;
                    drawElement(engine, *child, f.root, f, height, true);
                    // Restored because the outer canvas may have more children to draw after this
                    // one.
                    safeAreaNow_ = outer;
                }
            continue;
        }
        drawElement(engine, *child, rect, frame, height, false);
    }
    if (turned) --turnedDepth_;
    slidDepth_ -= slid;
    if (turned) {
        const UiRect* pr = ur && ur->enabled() ? ur : nullptr;
        float px = pr ? pr->pivot.x : 0.5f, py = pr ? pr->pivot.y : 0.5f;
        // The pivot's y counts from the bottom of the rectangle while screen y grows downwards,
        // hence the subtraction from y1.
        ImVec2 pivot(sr.x0 + px * sr.width(), sr.y1 - py * sr.height());
        // Counter-clockwise on screen, whose y grows downwards.
        float a = turn * kDegToRad, ca = std::cos(a), sa = std::sin(a);
        // Children have already applied their own turns by now, so nested turns add up. At 90
        // degrees a vertex 10 px right of the pivot moves to 10 px above it.
        for (int i = firstVertex; i < list_->VtxBuffer.Size; ++i) {
            ImVec2& v = list_->VtxBuffer[i].pos;
            float dx = v.x - pivot.x, dy = v.y - pivot.y;
            v = ImVec2(pivot.x + dx * ca + dy * sa, pivot.y - dx * sa + dy * ca);
        }
    }
}

void UiLayer::drawOverlays(Engine& engine, float width, float height) {
    auto* overlays = engine.services.get<ScreenOverlays>();
    if (!overlays) return;
    CanvasFrame frame = canvasFrame(1280, 720, width, height);
    const float s = frame.scale;
    for (const auto& entry : overlays->shown()) {
        const ScreenOverlay& ov = entry.overlay;
        if (ov.kind == ScreenOverlay::Kind::Interstitial) {
            ScreenRect all{0, 0, width, height};
            list_->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), toColor(ov.color));
            // The full-window blocker goes in before the close button's target, so the button is
            // found first and a press elsewhere stops here.
            targets_.push_back({all, TargetKind::Blocker, {}, nullptr, entry.id, true});
            drawText(ov.title.c_str(), {width * 0.1f, height * 0.28f, width * 0.9f, height * 0.45f}, 56 * s,
                     IM_COL32(255, 255, 255, 255), 0, true);
            drawText(ov.text.c_str(), {width * 0.15f, height * 0.47f, width * 0.85f, height * 0.7f}, 28 * s,
                     IM_COL32(210, 215, 225, 255), 0, false);
            // 186 by 64 reference pixels, held to the top right corner at any window width.
            ScreenRect close{width - 210 * s, 40 * s, width - 24 * s, 104 * s};
            bool hover = close.contains(pointerX_, pointerY_);
            list_->AddRectFilled(ImVec2(close.x0, close.y0), ImVec2(close.x1, close.y1),
                                 hover ? IM_COL32(235, 90, 80, 255) : IM_COL32(205, 64, 58, 255), 14 * s);
            drawText(ov.closeLabel.c_str(), close, 28 * s, IM_COL32(255, 255, 255, 255), 0, true);
            float px = std::max(11.0f, 14 * s);
            list_->AddText(fontFor(px), px, ImVec2(close.x0 + 10 * s, close.y1 - px - 4 * s),
                           IM_COL32(255, 236, 150, 255), "ESC");
            targets_.push_back({close, TargetKind::OverlayClose, {}, nullptr, entry.id, true});
            noteDrawn(DrawnElement::Kind::FullScreenAdvert, nullptr, all, true);
        } else {
            // The network's 320 x 50 banner, scaled as the UI is, centred in its strip.
            float h = kBannerStripHeight * s, half = kBannerStripWidth * 0.5f * s;
            bool top = ov.kind == ScreenOverlay::Kind::BannerTop;
            ScreenRect strip{width * 0.5f - half, top ? 0 : height - h, width * 0.5f + half, top ? h : height};
            noteDrawn(DrawnElement::Kind::Banner, nullptr, strip, true);
            list_->AddRectFilled(ImVec2(strip.x0, strip.y0), ImVec2(strip.x1, strip.y1), toColor(ov.color));
            list_->AddRect(ImVec2(strip.x0, strip.y0), ImVec2(strip.x1, strip.y1), IM_COL32(255, 255, 255, 90));
            char line[256];
            // The dash appears only when there is a text after the title. Anything beyond 255
            // bytes is cut.
            std::snprintf(line, sizeof line, "%s%s%s", ov.title.c_str(), ov.text.empty() ? "" : "  -  ",
                          ov.text.c_str());
            drawText(line, strip, 24 * s, IM_COL32(255, 255, 255, 255), 0, false);
            targets_.push_back({strip, TargetKind::Blocker, {}, nullptr, entry.id, true});
        }
    }
}

void UiLayer::drawStats(const char* lines) {
    if (!lines || !*lines || fontCount_ == 0) return;
    // The foreground list is painted over the background list that draw() fills, so the readout
    // stays on top of the UI.
    ImDrawList* l = ImGui::GetForegroundDrawList();
    ImFont* f = fonts_[0];
    // The smallest loaded font is drawn at 16 px at most; the built-in one keeps its 13.
    float px = fontSizes_[0] < 16 ? fontSizes_[0] : 16;
    ImVec2 size = f->CalcTextSizeA(px, FLT_MAX, 0, lines);
    l->AddRectFilled(ImVec2(6, 6), ImVec2(18 + size.x, 16 + size.y), IM_COL32(0, 0, 0, 160), 6);
    l->AddText(f, px, ImVec2(12, 11), IM_COL32(140, 255, 160, 255), lines);
}

// Takes the topmost target under the point. A control that died or went inactive since the drawing
// is not pressed, yet the press still counts as taken.
bool UiLayer::press(Engine& engine, int pointerId, float x, float y) {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if (!it->rect.contains(x, y)) continue;
        switch (it->kind) {
            case TargetKind::Blocker: return true;
            case TargetKind::OverlayClose:
                screenOverlays(engine).close(it->overlayId);
                UiSounds::controlPressed(engine);   // a control like any other
                return true;
            case TargetKind::Control:
                if (auto o = it->control.lock(); o && !o->isDestroyed() && o->activeInHierarchy()) {
                    engine.queuePointerPress(*o);
                    // Remembering the control sends the later release to it even if the pointer
                    // has moved off by then.
                    pointersHeld_.push_back({pointerId, it->control});
                }
                return true;
            case TargetKind::Stick:
                // One finger a stick: a second thumb on it does nothing.
                for (const auto& h : sticksHeld_)
                    if (h.control.lock().get() == it->raw) return true;
                sticksHeld_.push_back({pointerId, it->control});
                holdStick(engine, it->control, x, y);
                return true;
        }
    }
    return false;
}

// Finds the stick's rectangle from the last drawing and passes the finger's offset from its centre
// in units of the radius.
void UiLayer::holdStick(Engine& engine, const std::weak_ptr<SceneObject>& handle, float x, float y) {
    auto o = handle.lock();
    TouchStick* stick = o && !o->isDestroyed() ? o->getComponent<TouchStick>() : nullptr;
    if (!stick || !stick->shown()) return;
    for (const auto& t : targets_) {
        if (t.kind != TargetKind::Stick || t.raw != o.get()) continue;
        // At least 1, so an empty rectangle cannot cause a division by zero.
        float radius = std::max(1.0f, std::min(t.rect.width(), t.rect.height()) * 0.5f);
        float cx = (t.rect.x0 + t.rect.x1) * 0.5f, cy = (t.rect.y0 + t.rect.y1) * 0.5f;
        // y is flipped so that up is positive. With a stick from 100 to 300 both ways, a finger at
        // (250, 150) gives 0.5, 0.5. The values are not limited here, so a finger outside the
        // rectangle gives more than 1.
        stick->hold(engine.input, (x - cx) / radius, (cy - y) / radius);
        return;
    }
}

// Only sticks follow a moving pointer; one that holds a button, or nothing, returns false.
bool UiLayer::move(Engine& engine, int pointerId, float x, float y) {
    bool moved = false;
    for (const auto& h : sticksHeld_)
        if (h.id == pointerId) {
            holdStick(engine, h.control, x, y);
            moved = true;
        }
    return moved;
}

void UiLayer::setTouchMode(bool on, float thumbPixels) {
    touchMode_ = on;
    // Zero or a negative size keeps the previous thumb size.
    if (thumbPixels > 0) thumbPixels_ = thumbPixels;
}

// Both loops advance the index only when nothing was erased, because erasing moves the next entry
// into the same place.
void UiLayer::release(Engine& engine, int pointerId) {
    for (size_t i = 0; i < sticksHeld_.size();) {
        if (sticksHeld_[i].id != pointerId) {
            ++i;
            continue;
        }
        if (auto o = sticksHeld_[i].control.lock(); o && !o->isDestroyed())
            if (TouchStick* stick = o->getComponent<TouchStick>()) stick->letGo(engine.input);
        sticksHeld_.erase(sticksHeld_.begin() + static_cast<long>(i));
    }
    for (size_t i = 0; i < pointersHeld_.size();) {
        if (pointersHeld_[i].id != pointerId) {
            ++i;
            continue;
        }
        if (auto o = pointersHeld_[i].control.lock()) engine.queuePointerRelease(*o);
        pointersHeld_.erase(pointersHeld_.begin() + static_cast<long>(i));
    }
}

bool UiLayer::keyDown(Engine& engine, int code) {
    if (auto* overlays = engine.services.get<ScreenOverlays>())
        for (auto it = overlays->shown().rbegin(); it != overlays->shown().rend(); ++it)
            if (it->overlay.kind == ScreenOverlay::Kind::Interstitial) {
                // A full-screen advert takes every key: Escape closes it, the others reach nothing.
                if (code == key::Escape) overlays->close(it->id);
                return true;
            }
    // The one drawn last that names the key takes it; Escape goes first to a panel's close (the
    // full map's over the pause button's), so it pauses only when nothing is open.
    const auto live = keyTargets_.rend() - static_cast<long>(std::min(keyTargetsLive_, keyTargets_.size()));
    // Pass 0 runs for Escape alone and looks at the closing mark, whatever key that control names;
    // pass 1 compares key codes.
    for (int pass = code == key::Escape ? 0 : 1; pass < 2; ++pass)
        for (auto it = keyTargets_.rbegin(); it != live; ++it) {
            if (pass == 0 ? !it->closes : it->code != code) continue;
            auto o = it->control.lock();
            // Unlike a pointer press, a dead or inactive control does not take the key: the search
            // goes on to the one below.
            if (!o || o->isDestroyed() || !o->activeInHierarchy()) continue;
            engine.queuePointerPress(*o);
            keysHeld_.push_back({code, it->control});
            return true;
        }
    return false;
}

// Releases what this key pressed, even if the layout has changed since; held entries store the key
// code as their id.
void UiLayer::keyUp(Engine& engine, int code) {
    for (size_t i = 0; i < keysHeld_.size();) {
        if (keysHeld_[i].id != code) {
            ++i;
            continue;
        }
        if (auto o = keysHeld_[i].control.lock()) engine.queuePointerRelease(*o);
        keysHeld_.erase(keysHeld_.begin() + static_cast<long>(i));
    }
}

// Only the object's address is compared. In touch mode the rectangle is the enlarged one, and a
// turned control gives its rectangle before the turn.
bool UiLayer::lastRectOf(const SceneObject& control, ScreenRect& out) const {
    for (const auto& t : targets_)
        if (t.kind == TargetKind::Control && t.raw == &control) {
            out = t.rect;
            return true;
        }
    return false;
}

}  // namespace cm
