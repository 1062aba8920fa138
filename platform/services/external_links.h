#pragma once
// External links: the store and web addresses the game opens, read from settings, and the
// opener that hands them to the desktop's browser or store. Only https: addresses and store
// addresses (market:) are opened; anything else is refused with a log line. The desktop opener
// starts the opener program with posix_spawn and an argument vector, never through a shell.

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace cm {

class Log;

// Named link values: a settings file in content/, then the user's own file over it.
class LinkSettings {
public:
    // Reads a JSON object of names to strings (comments allowed); its values replace earlier
    // ones. A missing file is an error only when `required`; a broken file or a value that is not
    // a string is logged with the file and the name, and changes nothing. Returns false on error.
    bool loadFile(const std::string& path, Log* log, bool required);
    // Empty when the name was never set.
    std::string get(const std::string& name) const;
    void set(const std::string& name, const std::string& value) { values_[name] = value; }
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

// https: with a host, or a store address; no spaces or control characters.
bool isOpenableLink(const std::string& link);

class LinkOpener {
public:
    explicit LinkOpener(Log* log) : log_(log) {}
    virtual ~LinkOpener() = default;
    // Hands an openable link on; refuses anything else with a log line. True when handed on.
    // `setting` names the link's setting in messages ("LinkOwnStorePage").
    bool open(const std::string& link, const std::string& setting = "");

protected:
    virtual void noteRequest(const std::string& link) { (void)link; }
    virtual bool launch(const std::string& link, const std::string& setting) = 0;
    Log* log_;
};

class DesktopLinkOpener : public LinkOpener {
public:
    // `command` is the opener program and its leading arguments; the link is appended as one
    // more argument.
    DesktopLinkOpener(std::vector<std::string> command, Log* log);
    ~DesktopLinkOpener() override;
    // Collects opener processes that have finished and logs how each went: "link opened" when
    // the opener succeeded, a warning naming the link's setting when it failed. The engine
    // polls this.
    void poll();
    // Waits for every opener started so far (tests).
    void waitForAll();
    const std::vector<std::string>& command() const { return command_; }

protected:
    bool launch(const std::string& link, const std::string& setting) override;

private:
    struct Child {
        pid_t pid;
        std::string link;
        std::string setting;
    };
    // Logs how an opener that has ended went.
    void finished(const Child& child, int status);

    std::vector<std::string> command_;
    std::vector<Child> children_;
};

class RecordingLinkOpener : public LinkOpener {
public:
    explicit RecordingLinkOpener(Log* log = nullptr) : LinkOpener(log) {}
    std::vector<std::string> requested;   // every link asked for, in order
    std::vector<std::string> opened;      // those handed on

protected:
    void noteRequest(const std::string& link) override { requested.push_back(link); }
    bool launch(const std::string& link, const std::string&) override {
        opened.push_back(link);
        return true;
    }
};

}  // namespace cm
