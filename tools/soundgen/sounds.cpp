// The sound effects, and the list of every file the generator writes.

#include "tools/soundgen/sounds.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

Buffer effect(double seconds) {
    return Buffer(kEffectsRate, static_cast<size_t>(std::llround(seconds * kEffectsRate)), false);
}

// The effect's samples from f(t), faded out over its last 5 ms so it never ends on a click.
template <class F>
void fill(Buffer& b, F&& f) {
    const double fade = 0.005, length = b.seconds();
    for (size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / b.rate;
        double tail = std::clamp((length - t) / fade, 0.0, 1.0);
        b.samples[i] = static_cast<float>(f(t) * tail);
    }
}

// A soft, short "tock": a rounded wooden tap.
Buffer press() {
    Buffer b = effect(0.09);
    Noise noise(7);
    double phase = 0;
    fill(b, [&](double t) {
        double f = 900 + 500 * std::exp(-t / 0.01);
        phase += kTwoPi * f / b.rate;
        double body = std::sin(phase) * std::exp(-t / 0.018);
        double tick = noise.next() * std::exp(-t / 0.0015);
        return std::min(1.0, t / 0.0008) * (0.8 * body + 0.25 * tick);
    });
    normalize(b, 0.6f);
    return b;
}

// Two quick notes a fifth apart, rising (open) or falling (close), over a breath of air.
Buffer chirp(bool rising) {
    Buffer b = effect(0.26);
    Noise noise(rising ? 11 : 13);
    double lp = 0;
    const double low = noteFrequency(76), high = noteFrequency(83);   // E5, B5
    fill(b, [&](double t) {
        double s = 0;
        struct Note {
            double at, f;
        } notes[] = {{0.0, rising ? low : high}, {0.07, rising ? high : low}};
        for (const Note& n : notes) {
            double u = t - n.at;
            if (u < 0) continue;
            double env = std::min(1.0, u / 0.004) * std::exp(-u / 0.07);
            s += env * (std::sin(kTwoPi * n.f * u) + 0.2 * std::sin(kTwoPi * 2 * n.f * u));
        }
        lp += 0.08 * (noise.next() - lp);
        // The air swells towards the second note when opening and fades from the first when closing.
        double air = lp * std::sin(kTwoPi * t / 0.52) * (rising ? std::sin(kTwoPi * t / 0.52) : 1.0);
        return 0.5 * s + 0.8 * air;
    });
    normalize(b, rising ? 0.5f : 0.42f);
    return b;
}

// A footstep on a pavement: a dull thud of the heel, then the scuff of the sole. Each variant
// has its own noise and a slightly different heel.
Buffer step(int variant) {
    Buffer b = effect(0.16);
    Noise noise(100 + static_cast<uint32_t>(variant));
    double low = 0, mid = 0;
    const double heel = 95 + 12 * variant;
    fill(b, [&](double t) {
        double white = noise.next();
        low += 0.02 * (white - low);
        mid += 0.25 * (white - mid);
        double thud = std::sin(kTwoPi * heel * t) * std::exp(-t / 0.02) + 6 * low * std::exp(-t / 0.03);
        double scuffAt = 0.025 + 0.004 * variant;
        double scuff = t > scuffAt ? (mid - low) * std::exp(-(t - scuffAt) / 0.035) : 0;
        return std::min(1.0, t / 0.001) * (0.7 * thud + 0.5 * scuff);
    });
    normalize(b, 0.55f);
    return b;
}

}  // namespace

std::vector<SoundFile> allSounds() {
    std::vector<SoundFile> files;
    Buffer menu = renderLoop(menuMusic(), kMusicRate);
    normalize(menu, 0.8f);
    files.push_back({"music_menu.wav", std::move(menu)});
    Buffer city = renderLoop(cityMusic(), kMusicRate);
    normalize(city, 0.8f);
    files.push_back({"music_city.wav", std::move(city)});
    files.push_back({"ui_press.wav", press()});
    files.push_back({"ui_open.wav", chirp(true)});
    files.push_back({"ui_close.wav", chirp(false)});
    for (int v = 1; v <= 4; ++v) files.push_back({"step_" + std::to_string(v) + ".wav", step(v)});
    return files;
}

}  // namespace soundgen
