#pragma once
// A city of blocks for the navigation benchmark: a ground 640 units across with its top at y = 0,
// streets every 80 units, and four buildings on each block (heights 10 to 25). Plain numbers, so
// the Detour-alone version and the engine's see the same boxes.

#include <vector>

namespace bench {

struct Box {
    float centre[3];
    float size[3];
};

struct BlockCity {
    std::vector<Box> boxes;
    float seed[3];   // a point on a street
};

inline BlockCity blockCity() {
    BlockCity c;
    c.boxes.push_back({{0, -1, 0}, {640, 2, 640}});
    for (int bx = 0; bx < 8; ++bx)
        for (int bz = 0; bz < 8; ++bz) {
            const float x0 = -320 + bx * 80.0f + 12, z0 = -320 + bz * 80.0f + 12;   // a 56 x 56 block inside 12-wide streets
            for (int k = 0; k < 4; ++k) {
                const float h = 10 + 5.0f * ((bx + bz + k) % 4);
                const float x = x0 + (k & 1 ? 42 : 14), z = z0 + (k & 2 ? 42 : 14);
                c.boxes.push_back({{x, h / 2, z}, {24, h, 24}});
            }
        }
    c.seed[0] = -320 + 6, c.seed[1] = 0, c.seed[2] = -320 + 6;
    return c;
}

}  // namespace bench
