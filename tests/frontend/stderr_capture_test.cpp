#include "frontend/stderr_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "frontend/audio_mixer.h"

namespace cm {
namespace {

// What reaches the real standard error while the test runs (the terminal, for a player).
class TerminalWatch {
public:
    TerminalWatch() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~TerminalWatch() { text(); }
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
            std::fclose(file_);
        }
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

TEST(StderrCapture, WhatLibrariesWriteIsHandedOverAsLinesAndNotShown) {
    TerminalWatch terminal;
    std::vector<std::string> lines;
    {
        StderrCapture capture;
        std::fprintf(stderr, "ALSA lib conf.c:5180: cannot find card '0'\n");
        const char raw[] = "written straight to the descriptor\n\n  \nlast line without an end";
        (void)!write(STDERR_FILENO, raw, sizeof raw - 1);
        lines = capture.finish();
        EXPECT_TRUE(capture.finish().empty()) << "a second finish has nothing";
    }
    std::fprintf(stderr, "after\n");
    EXPECT_EQ(terminal.text(), "after\n") << "only what came after the capture reaches the terminal";
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ALSA lib conf.c:5180: cannot find card '0'");
    EXPECT_EQ(lines[1], "written straight to the descriptor");
    EXPECT_EQ(lines[2], "last line without an end");
}

// The ALSA driver asked for by name, as SDL would try it on a machine without a sound server:
// where there is no sound card it complains on the standard error, and none of that may show.
TEST(StderrCapture, OpeningTheSoundDeviceKeepsTheLibrarysComplaintsOffTheTerminal) {
    const char* was = std::getenv("SDL_AUDIODRIVER");
    std::string previous = was ? was : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::string error;
    std::vector<std::string> noise;
    bool opened = false;
    std::string shown;
    {
        TerminalWatch terminal;
        AudioMixer mixer;
        opened = mixer.openDevice(error, &noise);
        mixer.closeDevice();
        shown = terminal.text();
    }
    if (was) setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(shown, "");
    if (!opened) {
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "nothing of the sound library is left running";
}

}  // namespace
}  // namespace cm
