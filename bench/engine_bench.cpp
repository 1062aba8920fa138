// The engine loop over many components, and the wallet's per-frame flush.
//
// The loop calls only the components that override a callback: a frame of 10,000 components of
// which 100 have a per-frame call should cost about what 100 components alone cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "platform/core/engine.h"
#include "state/wallet.h"

namespace {

struct Spinner : cm::Component {
    float angle = 0;
    void onEveryFrame() override { angle += 90.0f * engine().deltaTime(); }
};

// A component with no per-frame work (a collider, a label, a marker).
struct Marker : cm::Component {
    int value = 0;
};

// (a) One frame of the loop over 10,000 components that each have a per-frame call.
void BM_FrameWith10000Components(benchmark::State& state) {
    cm::Engine engine;
    engine.log.echo = false;
    for (int i = 0; i < 10000; ++i) engine.createObject("o").addComponent<Spinner>();
    engine.runFrame(1 / 60.0f);
    for (auto _ : state) engine.runFrame(1 / 60.0f);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameWith10000Components)->Unit(benchmark::kMicrosecond);

// (b) One frame of 100 components with a per-frame call, alone or among 9,900 without one.
void frameOf(benchmark::State& state, int components, int overriding) {
    cm::Engine engine;
    engine.log.echo = false;
    const int every = components / overriding;
    for (int i = 0; i < components; ++i) {
        auto& o = engine.createObject("o");
        if (i % every == 0) o.addComponent<Spinner>();
        else o.addComponent<Marker>();
    }
    engine.runFrame(1 / 60.0f);
    for (auto _ : state) engine.runFrame(1 / 60.0f);
    state.counters["per_frame_calls"] = overriding;
}
void BM_Frame100ComponentsAlone(benchmark::State& s) { frameOf(s, 100, 100); }
void BM_Frame10000ComponentsOf100Override(benchmark::State& s) { frameOf(s, 10000, 100); }
BENCHMARK(BM_Frame100ComponentsAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame10000ComponentsOf100Override)->Unit(benchmark::kMicrosecond);

// (c) The wallet's flush: on a quiet frame it must not touch the disk; on a changed frame it
// hands the values to the store's writer thread, which writes the file atomically off the frame
// (only the newest pending content, so file_writes counts far fewer writes than frames).
void walletFlush(benchmark::State& state, bool changeEveryFrame) {
    auto dir = std::filesystem::temp_directory_path() / ("cm-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    cm::Engine engine;
    engine.log.echo = false;
    engine.preferences.open((dir / "preferences.txt").string());
    auto& wallet = engine.createObject("Wallet").addComponent<game::Money>();
    engine.runFrame(1 / 60.0f);
    uint64_t writesBefore = engine.preferences.writes();
    for (auto _ : state) {
        if (changeEveryFrame) game::Money::money += 200;
        wallet.onEveryFrame();
    }
    engine.preferences.waitForWrites();   // the writer thread finishes before the folder goes
    state.counters["file_writes"] = static_cast<double>(engine.preferences.writes() - writesBefore);
    std::filesystem::remove_all(dir);
}
void BM_WalletFlushQuietFrame(benchmark::State& s) { walletFlush(s, false); }
void BM_WalletFlushChangedFrame(benchmark::State& s) { walletFlush(s, true); }
BENCHMARK(BM_WalletFlushQuietFrame);
BENCHMARK(BM_WalletFlushChangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
