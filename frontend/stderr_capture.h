#pragma once
// Holds back what is written to the process's standard error while it lives: the sound library
// complains there, line after line, when it looks for a sound card that is not there. What it
// caught is handed over as lines (for the diagnostic log) instead of reaching the terminal.

#include <cstdio>
#include <string>
#include <vector>

namespace cm {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts the standard error back and returns the non-empty lines written meanwhile (at most
    // 64 KiB of them). Later calls return nothing.
    std::vector<std::string> finish();

private:
    int saved_ = -1;
    std::FILE* sink_ = nullptr;
};

}  // namespace cm
