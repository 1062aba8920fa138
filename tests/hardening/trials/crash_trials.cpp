// Crash trials for the save: the game runs headless in a child process on the city scene and
// picks up a coin every frame (the wallet stores and flushes every frame, handing the values to
// the store's writer thread), and the parent kills it with SIGKILL at a random moment, often in
// the middle of a write. After every kill the save must load without a warning, hold a value the
// child had flushed (the last one the writer confirmed, or one handed to it since), and never go
// down from one trial to the next.
//
// COBBLE_CRASH_TRIALS=N sets the number of trials (default 200), COBBLE_CRASH_SEED the seed of
// the kill moments, COBBLE_UNSAFE_SAVES=1 makes the child write the file in place (no temporary
// file and rename): the trials must then fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "player/pickups.h"
#include "state/wallet.h"

namespace {

namespace fs = std::filesystem;

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct CoinVolume : cm::Component {};   // stands in for a coin's trigger volume

void say(int fd, const std::string& line) {
    std::string l = line + "\n";
    (void)!::write(fd, l.data(), l.size());
}

// The child: the game as the executable sets it up, on the city scene; every frame a coin
// reaches the player's pickup logic and the frame runs (the wallet stores and flushes). It
// announces each value before the frame ("saving N") and, once the writer reports that the file
// holds a newer content, the value that content carried ("saved N").
[[noreturn]] void runChild(const std::string& dataDir, int fd, bool unsafe) {
    try {
        cm::Engine engine;
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = dataDir;
        game::SetupResult setup = game::setupEngine(engine, options);
        if (!setup.error.empty() || !engine.loadSceneNow("Map").empty()) {
            say(fd, "failed to start");
            ::_exit(3);
        }
        engine.preferences.unsafeInPlaceWrites = unsafe;
        if (engine.log.countLevel(cm::LogLevel::Warning) != 0) {
            say(fd, "warning at start: " + engine.log.lines().back().text);
            ::_exit(3);
        }
        cm::SceneObject* player = engine.find("Player");
        game::ManCollider* picker = player ? player->getComponent<game::ManCollider>() : nullptr;
        if (!picker) picker = &engine.createObject("CoinPicker").addComponent<game::ManCollider>();
        say(fd, "ready " + std::to_string(game::Money::money));
        std::map<uint64_t, int> moneyOfContent;   // handed to the writer and not yet confirmed
        uint64_t confirmed = engine.preferences.contentsWritten();
        for (;;) {
            auto& coin = engine.createObject("Coin");
            coin.tag = "Coin";
            picker->onTriggerEnter(coin.addComponent<CoinVolume>());
            say(fd, "saving " + std::to_string(game::Money::money));
            uint64_t handed = engine.preferences.contentsHandedOver();
            engine.runFrame(1.0f / 60.0f);
            if (engine.preferences.contentsHandedOver() > handed)
                moneyOfContent[engine.preferences.contentsHandedOver()] = engine.preferences.getInt("money");
            uint64_t written = engine.preferences.contentsWritten();
            if (written > confirmed && moneyOfContent.count(written)) {
                say(fd, "saved " + std::to_string(moneyOfContent[written]));
                moneyOfContent.erase(moneyOfContent.begin(), moneyOfContent.upper_bound(written));
                confirmed = written;
            }
        }
    } catch (...) {
        say(fd, "exception");
    }
    ::_exit(3);
}

struct ChildReport {
    bool ready = false;
    int startMoney = 0;
    bool sawSaved = false;
    int lastSaved = 0;
    std::set<int> inFlight;   // announced after the last confirmed value: the writer may hold any
    std::string problem;
};

ChildReport readReport(const std::string& text) {
    ChildReport r;
    std::istringstream in(text);
    std::string word;
    int value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        ls >> word;
        if (word == "ready" && (ls >> value)) {
            r.ready = true;
            r.startMoney = value;
        } else if (word == "saving" && (ls >> value)) {
            r.inFlight.insert(value);
        } else if (word == "saved" && (ls >> value)) {
            r.sawSaved = true;
            r.lastSaved = value;
            r.inFlight.erase(r.inFlight.begin(), r.inFlight.upper_bound(value));
        } else if (!in.eof()) {   // a line cut by the kill is not a problem
            r.problem = line;
        }
    }
    return r;
}

std::string drain(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Reads until the child's "ready" line (or its end); false after ten seconds.
bool waitForReady(int fd, std::string& got) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return true;
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

TEST(CrashTrials, SaveSurvivesKillsAtRandomMoments) {
    const int trials = envInt("COBBLE_CRASH_TRIALS", 200);
    const unsigned seed = static_cast<unsigned>(envInt("COBBLE_CRASH_SEED", static_cast<int>(std::random_device{}() & 0x7fffffff)));
    const bool unsafe = envInt("COBBLE_UNSAFE_SAVES", 0) == 1;
    std::mt19937 random(seed);
    fs::path dir = fs::temp_directory_path() / ("cobble-crash-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    const fs::path save = dir / "preferences.txt", temporary = dir / "preferences.txt.tmp";

    int kills = 0, insideWrite = 0, duringStart = 0, previous = 0;
    for (int trial = 0; trial < trials; ++trial) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        ::fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
        ::fflush(nullptr);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            runChild(dir.string(), pipeFds[1], unsafe);
        }
        ::close(pipeFds[1]);

        std::string text;
        // Most kills land while coins are being picked up; one in ten during start-up.
        if (random() % 10 == 0) {
            ++duringStart;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
        } else {
            ASSERT_TRUE(waitForReady(pipeFds[0], text)) << "trial " << trial << ": the child did not start";
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        text += drain(pipeFds[0]);
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "trial " << trial << ": the child ended by itself (status " << status << "):\n" << text;
        ++kills;
        if (fs::exists(temporary)) ++insideWrite;

        ChildReport r = readReport(text);
        ASSERT_EQ(r.problem, "") << "trial " << trial << ": the child said:\n" << text;
        if (r.ready) {
            ASSERT_EQ(r.startMoney, previous) << "trial " << trial << ": the game did not start from the save";
        }

        std::vector<std::string> warnings;
        cm::PreferenceStore store;
        store.setWarningSink([&](const std::string& w) { warnings.push_back(w); });
        store.open(save.string());
        ASSERT_TRUE(warnings.empty()) << "trial " << trial << ": the save loads with a warning: " << warnings.front();
        int money = store.getInt("money");
        int confirmed = r.sawSaved ? r.lastSaved : previous;
        bool flushed = money == confirmed || r.inFlight.count(money);
        ASSERT_TRUE(flushed) << "trial " << trial << ": the save holds money " << money << "; the child had flushed "
                             << confirmed << " and handed over " << r.inFlight.size() << " newer values";
        ASSERT_GE(money, previous) << "trial " << trial << ": money went down";
        previous = money;
    }
    std::printf("crash trials: %d kills, %d inside a write (a temporary file was left), %d during start-up; "
                "money 0 -> %d; seed %u%s\n",
                kills, insideWrite, duringStart, previous, seed, unsafe ? "; unsafe in-place saves" : "");
}

}  // namespace
