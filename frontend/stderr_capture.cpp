/*
 * Points the standard error descriptor at a temporary file on construction, then restores it and
 * splits the file into lines in finish(), which the destructor also calls. A null sink_ means
 * nothing is being captured, either because the setup failed or because finish() has already run.
 */
#include "frontend/stderr_capture.h"

#include <unistd.h>

namespace cm {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    // An anonymous file rather than a pipe: nothing blocks however much is written.
    sink_ = std::tmpfile();
    if (!sink_) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(sink_), STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        std::fclose(sink_);
        sink_ = nullptr;
    }
}

StderrCapture::~StderrCapture() { finish(); }

std::vector<std::string> StderrCapture::finish() {
    std::vector<std::string> lines;
    if (!sink_) return lines;
    // Text still buffered must reach the file before the descriptor is switched back.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::rewind(sink_);
    std::string text(64 * 1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), sink_));
    std::fclose(sink_);
    sink_ = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace cm
