// The textures: facades (a house's plaster with windows, a shop front, a glass tower, the
// garage's door), ground (asphalt with lane markings, a zebra crossing, pavement, grass, sand,
// water) and the UI's pictures (coin, diamond and star icons, a button and a panel skin). Each is
// drawn from integer noise, so the same PNG comes out every time. The renderer makes the
// mipmaps when it uploads them.

#include <stb/stb_image_write.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "tools/modelgen/models.h"

namespace gen {

namespace {

struct Rgba {
    float r, g, b, a = 1;
};

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise in 0..1 with `cell` pixels per lattice step, tiling over `size`.
float noise(int x, int y, int cell, int size, uint32_t seed) {
    int cells = size / cell;
    int x0 = x / cell, y0 = y / cell;
    float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
    auto at = [&](int cx, int cy) {
        return static_cast<float>(hash(static_cast<uint32_t>(cx % cells), static_cast<uint32_t>(cy % cells), seed) & 0xffff) / 65535.0f;
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float grain(int x, int y, int size, uint32_t seed) {
    return 0.5f * noise(x, y, 32, size, seed) + 0.3f * noise(x, y, 8, size, seed + 1) + 0.2f * noise(x, y, 2, size, seed + 2);
}

Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba shade(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

bool writePng(const std::string& path, int w, int h, const std::function<Rgba(int, int)>& pixel, std::string& error) {
    std::vector<uint8_t> data(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = pixel(x, y);
            uint8_t* p = &data[(static_cast<size_t>(y) * w + x) * 4];
            auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            p[0] = b(c.r);
            p[1] = b(c.g);
            p[2] = b(c.b);
            p[3] = b(c.a);
        }
    if (!stbi_write_png(path.c_str(), w, h, 4, data.data(), w * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// One bay of a facade, 256 x 256: the wall around one window (the texture repeats across a wall,
// one bay per floor and window).
Rgba windowBay(int x, int y, Rgba wall, Rgba frame, Rgba glass, int x0, int x1, int y0, int y1, uint32_t seed) {
    float g = grain(x, y, 256, seed);
    Rgba c = shade(wall, 0.88f + 0.2f * g);
    if (x >= x0 - 6 && x < x1 + 6 && y >= y0 - 6 && y < y1 + 6) c = frame;
    if (x >= x0 && x < x1 && y >= y0 && y < y1) {
        // Glass with a sky reflection falling across it, and a cross of glazing bars.
        float t = static_cast<float>(y - y0) / static_cast<float>(y1 - y0);
        c = mix(shade(glass, 1.25f), shade(glass, 0.7f), t);
        if ((x - x0 + (y - y0)) % 90 < 18) c = shade(c, 1.15f);
        if (std::abs(x - (x0 + x1) / 2) < 3 || std::abs(y - (y0 + y1) * 2 / 5) < 3) c = frame;
    }
    if (y >= y1 + 6 && y < y1 + 16 && x >= x0 - 12 && x < x1 + 12) c = shade(frame, 0.85f);   // the sill
    return c;
}

}  // namespace

bool writeTextures(const std::string& dir, Written& out, std::string& error) {
    struct Tex {
        const char* file;
        int w, h;
        std::function<Rgba(int, int)> pixel;
    };
    const Rgba asphalt{0.24f, 0.25f, 0.27f}, white{0.93f, 0.93f, 0.9f}, yellow{0.95f, 0.8f, 0.2f};
    std::vector<Tex> texs = {
        {"facade_house.png", 256, 256, [](int x, int y) {
             return windowBay(x, y, {0.86f, 0.76f, 0.62f}, {0.96f, 0.96f, 0.94f}, {0.42f, 0.56f, 0.7f}, 70, 186, 60, 200, 11);
         }},
        {"facade_apartment.png", 256, 256, [](int x, int y) {
             Rgba c = windowBay(x, y, {0.72f, 0.44f, 0.36f}, {0.9f, 0.9f, 0.88f}, {0.4f, 0.52f, 0.64f}, 60, 196, 50, 196, 12);
             if (y < 22) c = {0.8f, 0.78f, 0.74f};   // a band at each floor
             return c;
         }},
        {"facade_shop.png", 256, 256, [](int x, int y) {
             // A shop front: a wide window over a low wall, a striped awning over it.
             Rgba c = windowBay(x, y, {0.55f, 0.58f, 0.6f}, {0.2f, 0.22f, 0.26f}, {0.55f, 0.68f, 0.78f}, 18, 238, 80, 220, 13);
             if (y >= 20 && y < 64) c = ((x / 32) % 2) ? Rgba{0.86f, 0.22f, 0.2f} : Rgba{0.95f, 0.93f, 0.88f};
             if (y >= 56 && y < 64) c = shade(c, 0.7f);
             return c;
         }},
        {"facade_tower.png", 256, 256, [](int x, int y) {
             // A glass curtain wall: blue panes in a grid of steel mullions.
             float t = static_cast<float>((y + x / 3) % 256) / 256.0f;
             Rgba c = mix(Rgba{0.5f, 0.68f, 0.84f}, Rgba{0.22f, 0.34f, 0.5f}, t);
             if (x % 128 < 8 || y % 128 < 8) c = {0.7f, 0.72f, 0.75f};
             if (y % 128 >= 8 && y % 128 < 30) c = shade(c, 0.75f);   // the spandrel panel of each floor
             return c;
         }},
        {"facade_garage.png", 256, 256, [](int x, int y) {
             // A roller door: horizontal slats in a dark frame.
             Rgba c{0.78f, 0.8f, 0.82f};
             if (y % 24 < 3) c = shade(c, 0.7f);
             c = shade(c, 0.9f + 0.15f * grain(x, y, 256, 14));
             if (x < 12 || x >= 244 || y < 12) c = {0.25f, 0.27f, 0.3f};
             return c;
         }},
        {"road.png", 256, 256, [asphalt, white, yellow](int x, int y) {
             // One lane each way across 256 pixels (10 m): edge lines and a dashed centre line.
             Rgba c = shade(asphalt, 0.85f + 0.3f * grain(x, y, 256, 21));
             if ((x >= 10 && x < 16) || (x >= 240 && x < 246)) c = white;
             if (x >= 124 && x < 132 && (y % 128) < 72) c = yellow;
             return c;
         }},
        {"road_crossing.png", 256, 256, [asphalt, white](int x, int y) {
             // A zebra crossing: white bars across the road.
             Rgba c = shade(asphalt, 0.85f + 0.3f * grain(x, y, 256, 22));
             if (y >= 48 && y < 208 && (x % 32) < 18) c = shade(white, 0.95f + 0.05f * grain(x, y, 256, 23));
             return c;
         }},
        {"pavement.png", 256, 256, [](int x, int y) {
             Rgba c = shade(Rgba{0.7f, 0.69f, 0.66f}, 0.88f + 0.2f * grain(x, y, 256, 31));
             if (x % 64 < 2 || y % 64 < 2) c = shade(c, 0.75f);
             return c;
         }},
        {"grass.png", 256, 256, [](int x, int y) {
             float g = grain(x, y, 256, 41), blades = noise(x, y, 2, 256, 42);
             return mix(Rgba{0.3f, 0.55f, 0.22f}, Rgba{0.46f, 0.7f, 0.3f}, 0.6f * g + 0.4f * blades);
         }},
        {"sand.png", 256, 256, [](int x, int y) {
             float g = grain(x, y, 256, 51), ripple = 0.5f + 0.5f * std::sin((y + 12 * noise(x, y, 64, 256, 52)) * 0.2f);
             return mix(Rgba{0.82f, 0.72f, 0.5f}, Rgba{0.93f, 0.86f, 0.64f}, 0.7f * g + 0.3f * ripple);
         }},
        {"water.png", 256, 256, [](int x, int y) {
             float g = grain(x, y, 256, 61), wave = 0.5f + 0.5f * std::sin((x + y) * 0.098f + 6 * noise(x, y, 64, 256, 62));
             Rgba c = mix(Rgba{0.12f, 0.36f, 0.52f}, Rgba{0.3f, 0.6f, 0.74f}, 0.5f * g + 0.5f * wave);
             c.a = 0.8f;
             return c;
         }},
    };
    for (const Tex& t : texs) {
        if (!writePng(dir + "/" + t.file, t.w, t.h, t.pixel, error)) return false;
        out.files.push_back(std::string("textures/") + t.file);
    }

    // The UI's pictures, 128 x 128 with soft edges.
    auto disc = [](int x, int y, float r) {
        float dx = x - 63.5f, dy = y - 63.5f;
        return std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
    };
    std::vector<Tex> ui = {
        {"coin.png", 128, 128, [disc](int x, int y) {
             float edge = disc(x, y, 60), inner = disc(x, y, 46);
             Rgba c = mix(Rgba{0.85f, 0.6f, 0.1f}, Rgba{1, 0.84f, 0.25f}, inner);
             c = shade(c, 1.0f + 0.25f * (63.5f - y) / 64.0f);
             c.a = edge;
             return c;
         }},
        {"diamond.png", 128, 128, [](int x, int y) {
             // A cut stone seen from the front: a table, crown facets and a pointed pavilion.
             float fx = std::fabs(x - 63.5f), top = 24, girdle = 52, tip = 116;
             float a = 0;
             if (y >= top && y < girdle) a = fx < 28 + (y - top) * 1.1f ? 1.0f : 0.0f;
             if (y >= girdle && y < tip) a = fx < 58.8f * (tip - y) / (tip - girdle) ? 1.0f : 0.0f;
             Rgba c = y < girdle ? Rgba{0.7f, 0.95f, 1} : Rgba{0.35f, 0.75f, 0.95f};
             if ((static_cast<int>(fx) / 14 + (y < girdle ? 0 : 1)) % 2) c = shade(c, 0.85f);
             c.a = a;
             return c;
         }},
        {"star.png", 128, 128, [](int x, int y) {
             float dx = x - 63.5f, dy = 63.5f - y;
             float ang = std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
             // Five points: the radius of the outline swings between 26 and 60.
             float k = std::cos(5 * (ang - cm::kPi / 2)) * 0.5f + 0.5f;
             float outline = 26 + 34 * std::pow(k, 3.0f);
             Rgba c = mix(Rgba{1, 0.7f, 0.1f}, Rgba{1, 0.92f, 0.4f}, std::clamp(1 - r / 60, 0.0f, 1.0f));
             c.a = std::clamp(outline - r, 0.0f, 1.0f);
             return c;
         }},
        {"button.png", 256, 96, [](int x, int y) {
             // A button skin: light at the top, a darker lip at the bottom, corners rounded.
             float rx = std::max(0.0f, std::fabs(x - 127.5f) - 104), ry = std::max(0.0f, std::fabs(y - 47.5f) - 24);
             float inside = std::clamp(24 - std::sqrt(rx * rx + ry * ry), 0.0f, 1.0f);
             float t = static_cast<float>(y) / 95.0f;
             Rgba c = mix(Rgba{1, 1, 1, 0.35f}, Rgba{1, 1, 1, 0.0f}, std::min(1.0f, t * 2));
             if (y > 80) c = Rgba{0, 0, 0, 0.25f};
             c.a *= inside;
             return c;
         }},
        {"panel.png", 256, 256, [](int x, int y) {
             float rx = std::max(0.0f, std::fabs(x - 127.5f) - 104), ry = std::max(0.0f, std::fabs(y - 127.5f) - 104);
             float inside = std::clamp(24 - std::sqrt(rx * rx + ry * ry), 0.0f, 1.0f);
             float border = std::clamp(std::sqrt(rx * rx + ry * ry) - 19, 0.0f, 1.0f);
             Rgba c = mix(Rgba{0.1f, 0.12f, 0.18f, 0.92f}, Rgba{0.95f, 0.8f, 0.3f, 1}, border);
             c.a *= inside;
             return c;
         }},
    };
    for (const Tex& t : ui) {
        if (!writePng(dir + "/ui/" + t.file, t.w, t.h, t.pixel, error)) return false;
        out.files.push_back(std::string("textures/ui/") + t.file);
    }
    return true;
}

}  // namespace gen
