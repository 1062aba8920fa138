// Drawing a map view: the city's shapes clipped to the map's rectangle, the markers over them
// (those of a minimap that fall outside are held at its edge, pointing the way), a north mark,
// and for the full map the place names and the legend.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "frontend/ui_layer.h"
#include "platform/core/engine.h"
#include "platform/ui/map.h"

namespace cm {

namespace {

constexpr float kPi = 3.14159265358979f;

// Channels are clamped before scaling, so a colour outside 0..1 cannot spill into its neighbour's
// byte. `alpha` multiplies the colour's own alpha.
ImU32 mapColor(const Color& c, float alpha = 1) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alpha));
}

// With y pointing down the screen, positive degrees turn clockwise: up, (0, -1), at 90 becomes (1,
// 0), which is right.
ImVec2 rotated(ImVec2 v, float degrees) {
    float a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The icon of a marker at `at`, `r` pixels across its middle; `angle` clockwise from up.
void drawIcon(ImDrawList* l, const std::string& icon, ImVec2 at, float r, float angle, ImU32 fill, ImU32 edge,
              float edgeWidth) {
    auto add = [&](ImVec2 v) { return ImVec2(at.x + v.x, at.y + v.y); };
    if (icon == "player") {
        // An arrowhead whose tail is notched: `back` lies at 0.45 r, short of the two rear corners
        // at 0.9 r.
        ImVec2 tip = add(rotated({0, -r * 1.25f}, angle)), left = add(rotated({-r * 0.85f, r * 0.9f}, angle));
        ImVec2 back = add(rotated({0, r * 0.45f}, angle)), right = add(rotated({r * 0.85f, r * 0.9f}, angle));
        // ImGui fills a quad as a fan from its first point. Starting at the tip splits this
        // concave shape along tip to back; starting at a rear corner would fill the notch in.
        l->AddQuadFilled(tip, right, back, left, fill);
        l->AddQuad(tip, right, back, left, edge, edgeWidth);
    } else if (icon == "car") {
        ImVec2 c[4] = {add(rotated({-r * 0.55f, -r}, angle)), add(rotated({r * 0.55f, -r}, angle)),
                       add(rotated({r * 0.55f, r}, angle)), add(rotated({-r * 0.55f, r}, angle))};
        l->AddQuadFilled(c[0], c[1], c[2], c[3], fill);
        l->AddQuad(c[0], c[1], c[2], c[3], edge, edgeWidth);
        // The body looks the same turned half way round, so a line across the front part shows
        // which end leads.
        l->AddLine(add(rotated({-r * 0.45f, -r * 0.45f}, angle)), add(rotated({r * 0.45f, -r * 0.45f}, angle)), edge, edgeWidth);
    } else if (icon == "square") {
        l->AddRectFilled(ImVec2(at.x - r, at.y - r), ImVec2(at.x + r, at.y + r), fill, r * 0.3f);
        l->AddRect(ImVec2(at.x - r, at.y - r), ImVec2(at.x + r, at.y + r), edge, r * 0.3f, 0, edgeWidth);
    } else if (icon == "ring") {
        // A disc in the edge colour lies underneath; the stroke over it covers 0.495 r to 0.945 r,
        // which leaves a dark centre and a thin dark rim.
        l->AddCircleFilled(at, r, edge, 20);
        l->AddCircle(at, r * 0.72f, fill, 20, r * 0.45f);
    } else if (icon == "star") {
        ImVec2 pts[10];
        // Points go clockwise from the top in steps of 36 degrees, even ones at the tips and odd
        // ones in the notches between them.
        for (int i = 0; i < 10; ++i) {
            float rr = i % 2 == 0 ? r * 1.25f : r * 0.55f;
            pts[i] = add(rotated({0, -rr}, static_cast<float>(i) * 36));
        }
        // A star is concave, so it is filled in pieces: a disc slightly larger than the notch
        // radius for the middle, then a triangle for each tip and its two neighbours. (i + 9) % 10
        // is the point before i, so tip 0 joins to point 9.
        l->AddCircleFilled(at, r * 0.62f, fill, 12);
        for (int i = 0; i < 10; i += 2) l->AddTriangleFilled(pts[(i + 9) % 10], pts[i], pts[i + 1], fill);
        l->AddPolyline(pts, 10, edge, ImDrawFlags_Closed, edgeWidth);
    } else {   // "dot", "helicopter" and anything else: a disc
        l->AddCircleFilled(at, r, fill, 16);
        l->AddCircle(at, r, edge, 16, edgeWidth);
    }
}

// Moves a point outside the rectangle onto its edge, along the line from the middle.
ImVec2 clampToEdge(ImVec2 p, const ScreenRect& r, float inset, bool* clamped) {
    float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // The inset shortens the half extents so that an icon centred on the edge still fits inside.
    // The lower bound of 1 below keeps a rectangle smaller than its inset from dividing by zero or
    // a negative.
    float hx = (r.x1 - r.x0) / 2 - inset, hy = (r.y1 - r.y0) / 2 - inset;
    float dx = p.x - cx, dy = p.y - cy;
    // k is how many times too far out the point is on its worse axis. Half extents of 100 and an
    // offset of (200, 50) give k = 2 and an offset of (100, 25): on the edge, in the same
    // direction.
    float k = std::max(std::fabs(dx) / std::max(hx, 1.0f), std::fabs(dy) / std::max(hy, 1.0f));
    *clamped = k > 1;
    if (k <= 1) return p;
    return {cx + dx / k, cy + dy / k};
}

}  // namespace

// Paints back to front: border and background, shapes, names and markers inside a clip rectangle,
// then the north mark, frame and legend outside it. A span of zero or less means the full map;
// anything else is a minimap, which holds its markers at the edge and has no legend.
void UiLayer::drawMap(Engine& engine, MapView& map, const ScreenRect& sr, float s) {
    const bool full = map.span <= 0;
    // The projection decides which part of `sr` the map really fills. Clipping and culling use
    // that `area`; what is left of `sr` shows the border colour and can hold the legend.
    MapProjection proj = map.projection(sr.x0, sr.y0, sr.width(), sr.height(), {viewX_, viewZ_}, viewYaw_);
    ScreenRect area{proj.x0, proj.y0, proj.x0 + proj.width, proj.y0 + proj.height};
    float rounding = 6 * s;

    list_->AddRectFilled(ImVec2(sr.x0, sr.y0), ImVec2(sr.x1, sr.y1), mapColor(map.border, 0.9f), rounding);
    list_->AddRectFilled(ImVec2(area.x0, area.y0), ImVec2(area.x1, area.y1), mapColor(map.background), full ? 0 : rounding);
    // Paired with the PopClipRect after the markers; an early return in between would leave the
    // clip on the draw list.
    list_->PushClipRect(ImVec2(area.x0, area.y0), ImVec2(area.x1, area.y1), true);

    // Shapes, in layer order, skipping those wholly outside.
    const std::vector<MapShape>& shapes = map.shapes();
    for (const MapShape& shape : shapes) {
        if (shape.layer == MapLayer::Label) continue;
        ImVec2 c[4];
        // The map can be turned, so the bounds come from all four projected corners. They may
        // overlap the area when the quad itself does not, which costs a draw but loses no shape.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int k = 0; k < 4; ++k) {
            MapPoint p = proj.toMap(shape.corners[k]);
            c[k] = {p.x, p.y};
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        if (maxX < area.x0 || minX > area.x1 || maxY < area.y0 || minY > area.y1) continue;
        // Both extents must be tiny, so a long thin shape such as a distant road is still drawn.
        if (maxX - minX < 0.35f && maxY - minY < 0.35f) continue;   // smaller than a pixel
        list_->AddQuadFilled(c[0], c[1], c[2], c[3], mapColor(shape.color));
        if (shape.layer == MapLayer::Building && maxX - minX > 5)
            list_->AddQuad(c[0], c[1], c[2], c[3], IM_COL32(60, 60, 70, 90), 1);
    }

    // Place names on the full map, the biggest places first; a name that would cover another is
    // left out, and names stay inside the map.
    if (map.showLabels && fontCount_ > 0) {
        float px = std::max(11.0f, 15 * s);
        ImFont* f = fontFor(px);
        std::vector<const MapShape*> named;
        for (const MapShape& shape : shapes)
            if (!shape.label.empty()) named.push_back(&shape);
        // The cross product of the two edges that leave corner 0, which is the parallelogram's
        // area. It uses unprojected corners, so the order of names does not change with zoom or
        // turning.
        auto areaOf = [](const MapShape* m) {
            float ax = m->corners[1].x - m->corners[0].x, az = m->corners[1].y - m->corners[0].y;
            float bx = m->corners[3].x - m->corners[0].x, bz = m->corners[3].y - m->corners[0].y;
            return std::fabs(ax * bz - az * bx);
        };
        // Stable, so places of equal area keep their order and the same name wins a clash each
        // time.
        std::stable_sort(named.begin(), named.end(), [&](const MapShape* a, const MapShape* b) { return areaOf(a) > areaOf(b); });
        std::vector<ScreenRect> taken;
        for (const MapShape* shape : named) {
            MapPoint p = proj.toMap(shape->centre);
            ImVec2 ts = f->CalcTextSizeA(px, FLT_MAX, 0, shape->label.c_str());
            // The name is moved inside before its box is made, so the clash test sees where the
            // text will really be.
            float x = std::clamp(p.x - ts.x / 2, area.x0 + 2, area.x1 - 2 - ts.x);
            float y = std::clamp(p.y - ts.y / 2, area.y0 + 2, area.y1 - 2 - ts.y);
            // Padding on both boxes keeps neighbouring names at least 16 * s apart sideways or 4 *
            // s apart vertically.
            ScreenRect box{x - 8 * s, y - 2 * s, x + ts.x + 8 * s, y + ts.y + 2 * s};
            bool clash = false;
            for (const ScreenRect& o : taken)
                clash = clash || (box.x0 < o.x1 && o.x0 < box.x1 && box.y0 < o.y1 && o.y0 < box.y1);
            if (clash) continue;
            taken.push_back(box);
            // A light copy one pixel down and right keeps the dark text readable over dark shapes.
            list_->AddText(f, px, ImVec2(x + 1, y + 1), IM_COL32(255, 255, 255, 170), shape->label.c_str());
            list_->AddText(f, px, ImVec2(x, y), IM_COL32(30, 34, 44, 235), shape->label.c_str());
        }
    }

    // Markers: the ones a minimap cannot show sit on its edge, except cars (there are many).
    // What the map centres on is drawn last, on top.
    float base = (full ? 7.0f : 6.5f) * s;
    SceneObject* centred = map.followed();
    std::vector<const MapMarker*> order;
    for (const MapMarker* m : mapRegistry(engine).markers()) {
        if (!full && !m->onMinimap) continue;
        if (!m->object().activeInHierarchy()) continue;
        order.push_back(m);
    }
    // Higher ranks are drawn later and so lie on top. The centred object is tested first, so a car
    // the map follows gets 3, not 0. The legend uses the same ranks in descending order.
    auto rank = [&](const MapMarker* m) {
        if (&m->object() == centred || m->icon == "player") return 3;
        if (m->icon == "car" || m->icon == "dot") return 0;
        return 1;
    };
    std::stable_sort(order.begin(), order.end(), [&](const MapMarker* a, const MapMarker* b) { return rank(a) < rank(b); });
    ImFont* letterFont = fontCount_ ? fontFor(11 * s) : nullptr;
    for (const MapMarker* m : order) {
        MapPoint p = proj.toMap(mapPointOf(m->object()));
        bool clamped = false;
        ImVec2 at(p.x, p.y);
        float r = base * m->size;
        // The inset is the icon's radius plus a small gap, so a held marker is not cut by the
        // clip. Markers that are not held are skipped once they lie wholly outside.
        if (!full && m->icon != "car") at = clampToEdge(at, area, r + 2 * s, &clamped);
        else if (p.x < area.x0 - r || p.x > area.x1 + r || p.y < area.y0 - r || p.y > area.y1 + r) continue;
        // The heading goes through the projection, so icons stay right on a map that is itself
        // turned.
        float angle = m->turns ? proj.mapAngle(mapHeadingOf(m->object())) : 0;
        ImU32 fill = mapColor(m->color), edge = IM_COL32(20, 22, 28, 230);
        // Shrunk only after clamping: a smaller icon tells a marker that is off the map from one
        // really at that spot.
        if (clamped) r *= 0.8f;
        drawIcon(list_, m->icon, at, r, angle, fill, edge, std::max(1.0f, 1.5f * s));
        if (!m->label.empty() && letterFont && m->icon != "ring") {
            float px = 11 * s * std::min(m->size, 1.3f);
            ImVec2 ts = letterFont->CalcTextSizeA(px, FLT_MAX, 0, m->label.c_str());
            list_->AddText(letterFont, px, ImVec2(at.x - ts.x / 2, at.y - ts.y / 2), IM_COL32(255, 255, 255, 255), m->label.c_str());
        }
    }
    list_->PopClipRect();

    // North, on a minimap that turns: an N on the rim, where north is.
    if (!full && fontCount_ > 0) {
        MapPoint c = proj.toMap(proj.centre);
        // A point so far north that it falls well outside the area; clampToEdge then brings it to
        // the rim in the direction of north, with the map's turn already included.
        MapPoint north = proj.toMap({proj.centre.x, proj.centre.y + 1e5f});
        bool clamped = false;
        ImVec2 at = clampToEdge(ImVec2(north.x, north.y), area, 9 * s, &clamped);
        (void)c;
        list_->AddCircleFilled(at, 8 * s, IM_COL32(20, 22, 28, 220), 16);
        float px = 12 * s;
        ImFont* f = fontFor(px);
        ImVec2 ts = f->CalcTextSizeA(px, FLT_MAX, 0, "N");
        list_->AddText(f, px, ImVec2(at.x - ts.x / 2, at.y - ts.y / 2), IM_COL32(255, 255, 255, 255), "N");
    }
    // Drawn after the clip is lifted and over the contents, so the frame covers their cut edges.
    list_->AddRect(ImVec2(sr.x0, sr.y0), ImVec2(sr.x1, sr.y1), mapColor(map.border), rounding, 0, 2 * s);

    // The legend: one line per kind of marker, with its icon; right of the map in a wide
    // rectangle, below it (two columns) in a tall one, clear of the bottom right corner where
    // the close control sits.
    bool legendRight = area.x1 + 40 * s < sr.x1;
    bool legendBelow = !legendRight && area.y1 + 40 * s < sr.y1;
    if (full && map.showLegend && fontCount_ > 0 && (legendRight || legendBelow)) {
        // The first marker registered with a given legend text supplies the icon and colour for
        // that line. Markers of inactive objects count too, so a kind can be listed while none of
        // it is drawn.
        std::map<std::string, const MapMarker*> kinds;
        std::vector<std::string> names;
        for (const MapMarker* m : mapRegistry(engine).markers())
            if (!m->legend.empty() && !kinds.count(m->legend)) {
                kinds[m->legend] = m;
                names.push_back(m->legend);
            }
        // Highest rank first, then by name. The names are unique, so the order is fully
        // determined.
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            return rank(kinds[a]) != rank(kinds[b]) ? rank(kinds[a]) > rank(kinds[b]) : a < b;
        });
        float line = 34 * s, px = 20 * s;
        float x0 = legendRight ? area.x1 + 18 * s : sr.x0 + 18 * s;
        float y0 = legendRight ? area.y0 + 16 * s : area.y1 + 10 * s;
        float columnWidth = legendRight ? sr.x1 - x0 - 10 * s : (sr.width() - 36 * s) / 2;
        float bottom = sr.y1 - 80 * s;   // above the close control
        float x = x0, y = y0;
        for (const std::string& name : names) {
            // Only the first column below the map may run down to the rectangle's edge; the others
            // stop above the close control. With s = 1, area.y1 = 600 and sr.y1 = 800, lines start
            // at 610: five fit in the first column (limit 792) and three in the second (limit
            // 720). Names beyond that are dropped.
            if (y + line > (legendBelow && x > x0 ? bottom : legendRight ? bottom : sr.y1 - 8 * s)) {
                if (legendRight || x > x0) break;
                x += columnWidth, y = y0;   // the second column
                // The second column's limit is higher up, so it may not have room for even one
                // line.
                if (y + line > bottom) break;
            }
            const MapMarker* m = kinds[name];
            drawIcon(list_, m->icon, ImVec2(x + 10 * s, y + line / 2), 8 * s, 0, mapColor(m->color), IM_COL32(20, 22, 28, 230),
                     1.5f * s);
            if (!m->label.empty() && letterFont && m->icon != "ring")
                list_->AddText(letterFont, 11 * s, ImVec2(x + 6.5f * s, y + line / 2 - 6 * s), IM_COL32(255, 255, 255, 255),
                               m->label.c_str());
            drawText(name.c_str(), {x + 28 * s, y, x + columnWidth - 6 * s, y + line}, px, IM_COL32(235, 238, 245, 255), -1, true);
            y += line;
        }
    }
}

}  // namespace cm
