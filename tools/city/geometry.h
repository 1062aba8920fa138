#pragma once
// Plane geometry on the ground (x east, z north) for laying out the city: rectangles, turned
// boxes and their overlap tests.

#include <algorithm>
#include <cmath>

namespace city {

struct Point {
    double x = 0, z = 0;
};

// An axis-aligned rectangle [x0, x1] x [z0, z1].
struct Rect {
    double x0 = 0, z0 = 0, x1 = 0, z1 = 0;

    double width() const { return x1 - x0; }
    double depth() const { return z1 - z0; }
    Point centre() const { return {(x0 + x1) / 2, (z0 + z1) / 2}; }
    bool contains(Point p) const { return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1; }
    // Overlap by more than `tolerance` along both axes (touching edges do not overlap).
    bool overlaps(const Rect& o, double tolerance = 1e-6) const {
        return std::min(x1, o.x1) - std::max(x0, o.x0) > tolerance && std::min(z1, o.z1) - std::max(z0, o.z0) > tolerance;
    }
    Rect shrunk(double d) const { return {x0 + d, z0 + d, x1 - d, z1 - d}; }
};

// A box on the ground turned by `yaw` degrees (z towards x, as the engine turns objects):
// centre, half extents along its own x (width) and z (depth).
struct Footprint {
    Point centre;
    double halfWidth = 0, halfDepth = 0;
    double yaw = 0;

    // The footprint's own axes in world x, z.
    Point axisX() const {
        double r = yaw * M_PI / 180;
        return {std::cos(r), -std::sin(r)};
    }
    Point axisZ() const {
        double r = yaw * M_PI / 180;
        return {std::sin(r), std::cos(r)};
    }
    bool contains(Point p, double margin = 0) const {
        Point d{p.x - centre.x, p.z - centre.z};
        Point ax = axisX(), az = axisZ();
        return std::fabs(d.x * ax.x + d.z * ax.z) <= halfWidth + margin &&
               std::fabs(d.x * az.x + d.z * az.z) <= halfDepth + margin;
    }
    Rect bounds() const {
        Point ax = axisX(), az = axisZ();
        double ex = std::fabs(ax.x) * halfWidth + std::fabs(az.x) * halfDepth;
        double ez = std::fabs(ax.z) * halfWidth + std::fabs(az.z) * halfDepth;
        return {centre.x - ex, centre.z - ez, centre.x + ex, centre.z + ez};
    }
    static Footprint of(const Rect& r) {
        return {r.centre(), r.width() / 2, r.depth() / 2, 0};
    }
};

// Separating-axis test: the two boxes overlap by more than `tolerance`.
inline bool overlap(const Footprint& a, const Footprint& b, double tolerance = 1e-6) {
    const Point axes[4] = {a.axisX(), a.axisZ(), b.axisX(), b.axisZ()};
    Point d{b.centre.x - a.centre.x, b.centre.z - a.centre.z};
    for (const Point& n : axes) {
        auto radius = [&](const Footprint& f) {
            Point fx = f.axisX(), fz = f.axisZ();
            return f.halfWidth * std::fabs(fx.x * n.x + fx.z * n.z) + f.halfDepth * std::fabs(fz.x * n.x + fz.z * n.z);
        };
        double gap = std::fabs(d.x * n.x + d.z * n.z) - radius(a) - radius(b);
        if (gap >= -tolerance) return false;
    }
    return true;
}

}  // namespace city
