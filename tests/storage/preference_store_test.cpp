// The save file: values survive, quiet flushes write nothing, writes leave the frame and keep only
// the newest content, odd lines lose nothing, a file that is not a save is set aside under a name
// of its own, a save that cannot be read is never written over, keys the file could not read
// back are refused, and nothing planted in the folder redirects a write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/storage/atomic_file.h"
#include "platform/storage/preference_store.h"
#include "tests/support/file_faults.h"

namespace {

using cm::PreferenceStore;
namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

int filesNamedLike(const fs::path& dir, const std::string& part) {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(part) != std::string::npos;
    return n;
}

// Gives each test a folder, a save path and a list that collects the warnings. The sink set in
// open() refers to this object, so a store must be destroyed before the fixture; the tests keep
// theirs in local variables, which end first.
struct StoreFixture : ::testing::Test {
    fs::path dir;
    std::vector<std::string> warnings;
    StoreFixture() {
        // Parameterised tests have names such as "EveryGoodLineIsKeptAndNothingIsLost/3"; the
        // slash would turn the folder into two nested ones, so it becomes an underscore.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (auto& ch : name)
            if (ch == '/') ch = '_';
        dir = fs::temp_directory_path() / ("cm-store-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~StoreFixture() override {
        std::error_code ec;
        // Some tests take permissions away, and a folder that cannot be listed or written cannot
        // be emptied, so its own rights come back first and then those of its contents. nofollow
        // keeps a planted link from changing the file it points to. The error_code forms report a
        // failure without throwing, since an exception that leaves a destructor ends the program.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& p : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
        fs::remove_all(dir, ec);
    }
    fs::path save() const { return dir / "preferences.txt"; }
    std::unique_ptr<PreferenceStore> open() {
        auto s = std::make_unique<PreferenceStore>();
        s->setWarningSink([this](const std::string& w) { warnings.push_back(w); });
        s->open(save().string());
        return s;
    }
};

TEST_F(StoreFixture, ValuesComeBackAfterARestart) {
    {
        auto s = open();
        EXPECT_EQ(s->getInt("money"), 0) << "absent keys read 0";
        s->setInt("money", 400);
        s->setInt("C11", 1);
        s->flush();
    }   // the exit waits for the last write
    auto s = open();
    EXPECT_EQ(s->getInt("money"), 400);
    EXPECT_EQ(s->getInt("C11"), 1);
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(fs::exists(dir / "preferences.txt.tmp"));
}

TEST_F(StoreFixture, QuietFlushWritesNothing) {
    auto s = open();
    s->setInt("money", 200);
    ASSERT_TRUE(s->flushAndWait());
    EXPECT_EQ(s->writes(), 1u);
    auto before = fs::last_write_time(save());
    for (int i = 0; i < 100; ++i) {
        s->setInt("money", 200);   // the wallet rewrites the same value every frame
        s->flush();
    }
    ASSERT_TRUE(s->flushAndWait());
    EXPECT_EQ(s->writes(), 1u);
    // The counters separate two stages: this one staying at 1 shows that an unchanged flush stops
    // before the writer thread, and writes() staying at 1 shows that the disk is left alone.
    EXPECT_EQ(s->contentsHandedOver(), 1u);
    EXPECT_EQ(fs::last_write_time(save()), before);
    s->setInt("money", 400);
    ASSERT_TRUE(s->flushAndWait());
    EXPECT_EQ(s->writes(), 2u);
}

// The writer thread is held inside its first write while the frame goes on changing the
// balance: the contents that pile up meanwhile collapse into the newest one.
TEST_F(StoreFixture, WritesLeaveTheFrameAndOnlyTheNewestPendingContentIsWritten) {
    // Declared before the store so that they outlive it: the hook refers to them from the writer
    // thread, which may still be at work while the store is destroyed.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    auto s = open();
    s->writer().beforeEachWrite = [&] {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        // Holds the first write until release is set; release then stays true, so later writes
        // pass straight through.
        cv.wait(lock, [&] { return release; });
    };
    s->setInt("money", 200);
    s->flush();
    {
        // Waits until the writer has taken the 200. Without this, 400 could replace it while it is
        // still pending, and the counts below would differ from run to run.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return inside; });
    }
    // The nine balances from 400 to 2000 and the first 200 make the 10 contents handed over.
    for (int money = 400; money <= 2000; money += 200) {   // frames while the disk is busy
        s->setInt("money", money);
        s->flush();
        EXPECT_TRUE(s->writer().busy());
    }
    EXPECT_EQ(s->contentsHandedOver(), 10u);
    EXPECT_EQ(s->contentsWritten(), 0u) << "nothing is on the disk yet";
    {
        // release changes under the mutex, so the writer cannot test it and then fall asleep just
        // after the notification has gone out.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(s->flushAndWait());
    EXPECT_EQ(s->writes(), 2u) << "the first content, then only the newest";
    // Ten contents count as written after two writes, since the newest one covers those it
    // replaced.
    EXPECT_EQ(s->contentsWritten(), 10u);
    PreferenceStore reread;
    reread.open(save().string());
    EXPECT_EQ(reread.getInt("money"), 2000);
}

// ---- reading: liberal, and nothing is lost -----------------------------------------------------

struct FileCase {
    const char* what;
    std::string text;
    std::map<std::string, int> values;   // what play starts from
    const char* warning;                 // a part of the one warning, or nullptr for none
    // Kept means the save is untouched and no copy is made. Backup means values were taken but
    // something was odd, so a .corrupt- copy appears beside the save. SetAside means nothing was
    // taken and the file itself was moved to such a name.
    enum { Kept, Backup, SetAside } file;
};

// GoogleTest finds this by the argument type and prints the case's words instead of its raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

const std::string kHead = "# cobblemoor preferences v1\n";

std::vector<FileCase> fileCases() {
    // Builds a well-formed save whose one fault is its size. The current size goes into each key,
    // which keeps the keys distinct: the header has 28 bytes, so the first is key28, and its
    // 8-byte line makes the next key36.
    std::string big = kHead;
    while (big.size() <= PreferenceStore::kMaxFileBytes) big += "key" + std::to_string(big.size()) + "=1\n";
    big += "# end\n";
    // Differences of form, such as CRLF, a plus sign or outer blanks, cost nothing. A bad line is
    // dropped and the rest kept; a number out of range is clamped instead, so 2147483648, one past
    // INT_MAX, becomes 2147483647. A file cut after "money=400\n" keeps the value, since its line
    // is complete, but one cut at "money=40" drops it, because 40 could be the start of 400.
    // Without the header, or above the size limit, nothing is read.
    return {
        {"a clean file", kHead + "money=400\ndiamond=20\n# end\n", {{"money", 400}, {"diamond", 20}}, nullptr, FileCase::Kept},
        {"CRLF line ends", "# cobblemoor preferences v1\r\nmoney=400\r\nstars=2\r\n# end\r\n", {{"money", 400}, {"stars", 2}}, nullptr, FileCase::Kept},
        {"a plus sign", kHead + "money=+5\n# end\n", {{"money", 5}}, nullptr, FileCase::Kept},
        {"blanks around keys and values", kHead + "  money = 5 \t\nstars=1 \n# end\n", {{"money", 5}, {"stars", 1}}, nullptr, FileCase::Kept},
        {"trailing blank lines", kHead + "money=5\n# end\n\n  \n", {{"money", 5}}, nullptr, FileCase::Kept},
        {"a byte-order mark", "\xEF\xBB\xBF" + kHead + "money=5\n# end\n", {{"money", 5}}, nullptr, FileCase::Kept},
        {"a value beyond the int range is clamped", kHead + "money=99999999999\ndiamond=-99999999999\n# end\n",
         {{"money", INT_MAX}, {"diamond", INT_MIN}}, "clamped to 2147483647", FileCase::Backup},
        {"CRLF, +5 and an out-of-range value together",
         "# cobblemoor preferences v1\r\nmoney=+5\r\ndiamond=2147483648\r\n# end\r\n",
         {{"money", 5}, {"diamond", INT_MAX}}, "line 3: the value of \"diamond\" is beyond the int range", FileCase::Backup},
        {"one bad value keeps every other line", kHead + "money=lots\ndiamond=20\nstars=3\n# end\n",
         {{"diamond", 20}, {"stars", 3}}, "line 2: the value of \"money\" is not an integer", FileCase::Backup},
        {"a line without '='", kHead + "money=4\njunk\n# end\n", {{"money", 4}}, "line 3: expected key=value", FileCase::Backup},
        {"a duplicate key: the last wins", kHead + "money=4\nmoney=8\n# end\n", {{"money", 8}}, "appears again", FileCase::Backup},
        {"text after the end marker", kHead + "money=4\n# end\nmoney=9\n", {{"money", 4}}, "after the end marker", FileCase::Backup},
        {"torn: the end marker is missing", kHead + "money=400\n", {{"money", 400}}, "end marker is missing", FileCase::Backup},
        {"torn in the middle of a line", kHead + "stars=1\nmoney=40", {{"stars", 1}}, "not finished", FileCase::Backup},
        {"random bytes", "\x01\x02garbage", {}, "is corrupt", FileCase::SetAside},
        {"an empty file", "", {}, "is corrupt", FileCase::SetAside},
        {"a valid file larger than 1 MiB", big, {}, "is corrupt", FileCase::SetAside},
    };
}

class SaveFile : public StoreFixture, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SaveFile, EveryGoodLineIsKeptAndNothingIsLost) {
    const FileCase& c = GetParam();
    writeFile(save(), c.text);
    auto s = open();
    EXPECT_EQ(s->values(), c.values) << c.what;
    if (c.warning) {
        // One warning per file, however many lines are odd: the first out-of-range case clamps two
        // values and still expects one.
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    } else {
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
    int asideFiles = filesNamedLike(dir, ".corrupt-");
    switch (c.file) {
        case FileCase::Kept:
            EXPECT_EQ(asideFiles, 0);
            EXPECT_EQ(readAll(save()), c.text);
            break;
        case FileCase::Backup:   // the original stays until the cleaned save replaces it
            EXPECT_EQ(asideFiles, 1);
            EXPECT_EQ(readAll(save()), c.text);
            break;
        case FileCase::SetAside:
            EXPECT_EQ(asideFiles, 1);
            EXPECT_FALSE(fs::exists(save())) << "the bad file is moved away, not overwritten";
            break;
    }
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) {
            EXPECT_EQ(readAll(e.path()), c.text) << "the set-aside file is the original";
        }
    // The next save is clean and reads back the same values without a word.
    ASSERT_TRUE(s->flushAndWait() || c.values.empty());
    s.reset();
    warnings.clear();
    auto again = open();
    EXPECT_EQ(again->values(), c.values);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

INSTANTIATE_TEST_SUITE_P(Store, SaveFile, ::testing::ValuesIn(fileCases()));

TEST_F(StoreFixture, TwoCorruptSavesInOneSecondAreBothKept) {
    writeFile(save(), "first broken save");
    // The returned store is not kept, so it is destroyed within this statement, after open() has
    // moved the broken file away.
    open();
    writeFile(save(), "second broken save");
    open();
    ASSERT_EQ(warnings.size(), 2u);
    std::set<std::string> kept;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) kept.insert(readAll(e.path()));
    // Comparing contents shows that the second file did not replace the first; a name made from
    // the time in seconds alone could have collided.
    EXPECT_EQ(kept, (std::set<std::string>{"first broken save", "second broken save"}));
}

// ---- a save that exists but cannot be read is never written over -----------------------------

struct UnreadableCase {
    const char* what;
    void (*plant)(const fs::path& save, const fs::path& outside);
    const char* mustMention;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.what; }

class UnreadableSave : public StoreFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSave, WarnsOncePlaysInMemoryAndLeavesTheFileAlone) {
    const UnreadableCase& c = GetParam();
    fs::path outside = dir / "elsewhere.txt";
    // The outside file is a valid save, so following the link would show as a balance of 7000, and
    // writing through it as changed text.
    writeFile(outside, kHead + "money=7000\n# end\n");
    c.plant(save(), outside);
    std::string before = fs::is_symlink(save()) ? fs::read_symlink(save()).string() : std::string();
    cm::testing::PermissionBitsApply asAPlayer;   // root would read anything
    auto s = open();
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_NE(warnings[0].find("cannot be read"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.mustMention), std::string::npos) << warnings[0];
    EXPECT_TRUE(s->savingRefused());
    for (int frame = 0; frame < 3; ++frame) {
        s->setInt("money", 200 * frame);
        s->flush();
    }
    EXPECT_FALSE(s->flushAndWait()) << "the values of this run are not saved";
    EXPECT_NE(s->lastError().find("not written over"), std::string::npos) << s->lastError();
    EXPECT_EQ(s->getInt("money"), 400) << "play goes on in memory";
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(s->writes(), 0u);
    EXPECT_FALSE(fs::exists(dir / "preferences.txt.tmp"));
    EXPECT_EQ(readAll(outside), kHead + "money=7000\n# end\n");
    if (!before.empty()) { EXPECT_EQ(fs::read_symlink(save()).string(), before); }
}

// An ordinary open of a pipe for reading blocks until someone opens it for writing, so the kind of
// file has to be checked first, or the game could hang at start. A symbolic link is refused even
// though its target could be read.
INSTANTIATE_TEST_SUITE_P(Store, UnreadableSave, ::testing::Values(
    UnreadableCase{"no permission to read it (mode 000)",
                   [](const fs::path& save, const fs::path&) {
                       writeFile(save, kHead + "money=5000\n# end\n");
                       fs::permissions(save, fs::perms::none);
                   }, "Permission denied"},
    UnreadableCase{"a folder in its place",
                   [](const fs::path& save, const fs::path&) { fs::create_directories(save / "inside"); }, "folder"},
    UnreadableCase{"a symbolic link to a file elsewhere",
                   [](const fs::path& save, const fs::path& outside) { fs::create_symlink(outside, save); }, "symbolic link"},
    UnreadableCase{"a pipe in its place",
                   [](const fs::path& save, const fs::path&) { ::mkfifo(save.c_str(), 0644); }, "not a regular file"}));

// ---- nothing planted in the folder redirects a write ------------------------------------------

struct PlantedCase {
    const char* what;
    void (*plant)(const fs::path& dir, const fs::path& outside);
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.what; }

class PlantedTemporary : public StoreFixture, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedTemporary, IsRemovedAndNeverWrittenThrough) {
    // A sibling of the test's folder, which the fixture does not remove, hence the remove_all at
    // the end.
    fs::path outside = fs::path(dir.string() + "-outside");
    fs::create_directories(outside);
    writeFile(outside / "victim.txt", "not the game's");
    GetParam().plant(dir, outside / "victim.txt");
    auto s = open();
    s->setInt("money", 600);
    ASSERT_TRUE(s->flushAndWait()) << s->lastError();
    EXPECT_EQ(readAll(outside / "victim.txt"), "not the game's");
    EXPECT_FALSE(fs::is_symlink(save())) << "the save is a file of its own";
    EXPECT_TRUE(fs::is_regular_file(save()));
    // symlink_status looks at the link itself. A plain exists() on the path follows it and would
    // report a dangling link as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "preferences.txt.tmp")));
    s.reset();
    EXPECT_EQ(open()->getInt("money"), 600);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    fs::remove_all(outside);
}

// The cases show why an old temporary must be removed and not opened. Writing through the symbolic
// or the hard link would change victim.txt, and a hard link looks like any regular file, so
// testing for symbolic links would not be enough. Opening the dangling link for writing could
// create a file outside the folder. The half-written one, which has no end marker, must not be
// taken for the save.
INSTANTIATE_TEST_SUITE_P(Store, PlantedTemporary, ::testing::Values(
    PlantedCase{"a stale temporary that links to a file outside the folder",
                [](const fs::path& dir, const fs::path& victim) { fs::create_symlink(victim, dir / "preferences.txt.tmp"); }},
    PlantedCase{"a dangling link as the temporary",
                [](const fs::path& dir, const fs::path& victim) { fs::create_symlink(victim.string() + ".new", dir / "preferences.txt.tmp"); }},
    PlantedCase{"a hard link to the outside file as the temporary",
                [](const fs::path& dir, const fs::path& victim) { fs::create_hard_link(victim, dir / "preferences.txt.tmp"); }},
    PlantedCase{"a half-written temporary from a crash",
                [](const fs::path& dir, const fs::path&) { writeFile(dir / "preferences.txt.tmp", kHead + "money=1"); }}));

TEST_F(StoreFixture, TheSharedWriterReplacesALinkAtTheTargetsNameInsteadOfFollowingIt) {
    fs::path victim = dir / "victim.txt";
    writeFile(victim, "not the game's");
    // Here the link stands at the target's own name, not at the temporary's. A rename replaces the
    // link, while opening the name for writing would have changed victim.txt.
    fs::create_symlink(victim, dir / "notifications.json");
    EXPECT_EQ(cm::replaceFileAtomically((dir / "notifications.json").string(), "{}\n"), "");
    EXPECT_EQ(readAll(victim), "not the game's");
    EXPECT_FALSE(fs::is_symlink(dir / "notifications.json"));
    EXPECT_EQ(readAll(dir / "notifications.json"), "{}\n");
}

// ---- keys the file could not read back -----------------------------------------------------------

struct KeyCase {
    const char* what;
    std::string key;
    bool storable;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class Keys : public StoreFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, AreStoredOnlyWhenTheFileCanReadThemBack) {
    const KeyCase& c = GetParam();
    auto s = open();
    EXPECT_EQ(s->setInt(c.key, 5), c.storable) << c.what;
    EXPECT_EQ(s->hasKey(c.key), c.storable);
    EXPECT_EQ(warnings.size(), c.storable ? 0u : 1u);
    if (!c.storable) {
        EXPECT_NE(warnings[0].find("refused"), std::string::npos) << warnings[0];
        EXPECT_LT(warnings[0].size(), 400u) << "a long key is shortened in the message";
        EXPECT_EQ(warnings[0].find('\n'), std::string::npos);
    }
    // An accepted value beside the key gives the refused cases something to save, and shows that
    // the refusal did not harm the file.
    s->setInt("money", 1);
    ASSERT_TRUE(s->flushAndWait());
    s.reset();
    warnings.clear();
    auto again = open();
    EXPECT_TRUE(warnings.empty()) << "the save reads back without a word: " << warnings.front();
    EXPECT_EQ(again->getInt("money"), 1);
    EXPECT_EQ(again->getInt(c.key), c.storable ? 5 : 0);
}

// Several refused keys would come back as something else: "money=1" with the value 5 gives
// "money=1=5", which reads as the key money, "# end" gives a comment line, and " money" loses its
// blank and becomes money. A line break would split the entry in two. The last key has 1 << 20 =
// 1048576 bytes, as many as the whole file may hold. An inner blank and bytes beyond ASCII do come
// back, so they pass.
INSTANTIATE_TEST_SUITE_P(Store, Keys, ::testing::Values(
    KeyCase{"a game key", "C11", true},
    KeyCase{"a key with an inner blank", "first visit", true},
    KeyCase{"a key in another script", "\xD5\xBE\xD5\xB8\xD5\xBD\xD5\xAF\xD5\xAB", true},
    KeyCase{"an empty key", "", false},
    KeyCase{"an equals sign", "money=1", false},
    KeyCase{"a line break", "mon\ney", false},
    KeyCase{"a carriage return", "money\r", false},
    KeyCase{"a control character", std::string("mo\x01ney"), false},
    KeyCase{"a blank at the start", " money", false},
    KeyCase{"a leading '#' (a comment line)", "# end", false},
    KeyCase{"a key of a mebibyte", std::string(1 << 20, 'k'), false}));

// ---- writing -----------------------------------------------------------------------------------

TEST_F(StoreFixture, UnwritableFolderWarnsOnceKeepsValuesAndSavesWhenItComesBack) {
    auto s = open();
    {
        cm::testing::PermissionBitsApply asAPlayer;
        // Read and execute rights let the folder be listed and entered, but without the write
        // right no temporary can be created in it.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        s->setInt("money", 5);
        EXPECT_FALSE(s->flushAndWait());
        s->setInt("money", 6);
        EXPECT_FALSE(s->flushAndWait());
        // Two failed flushes, one warning: it marks the change from working to failing, and the
        // return to working is announced once in the same way below.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("Permission denied"), std::string::npos) << warnings[0];
        EXPECT_EQ(s->getInt("money"), 6);
        fs::permissions(dir, fs::perms::owner_all);
    }
    EXPECT_TRUE(s->flushAndWait()) << "the failed values are retried without a new change";
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("writable again"), std::string::npos) << warnings[1];
    s.reset();
    EXPECT_EQ(open()->getInt("money"), 6);
}

TEST_F(StoreFixture, AFileThePathCrossesIsNamedWithTheRealCause) {
    writeFile(dir / "data", "a file, not a folder");
    PreferenceStore s;
    s.setWarningSink([this](const std::string& w) { warnings.push_back(w); });
    // The save's folder would be "data", which is a plain file, so it cannot be created.
    s.open((dir / "data" / "preferences.txt").string());
    s.setInt("money", 5);
    EXPECT_FALSE(s.flushAndWait());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot create folder " + (dir / "data").string() + ": a file is in its place"), std::string::npos) << warnings[0];
    // "Success" is the system's text for error 0, which would appear if the message were built
    // from an errno that no call had set.
    EXPECT_EQ(warnings[0].find("Success"), std::string::npos) << warnings[0];
}

TEST_F(StoreFixture, ValuesTooLargeForTheFileAreNotWritten) {
    auto s = open();
    s->setInt("money", 100);
    ASSERT_TRUE(s->flushAndWait());
    // The lines have up to 41 bytes and come to about 1.6 million in all, against the limit of
    // 1048576.
    for (int i = 0; i < 40000; ++i) s->setInt("a key of some length, number " + std::to_string(i), i);
    EXPECT_FALSE(s->flushAndWait());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("more than the 1048576"), std::string::npos) << warnings[0];
    EXPECT_LE(fs::file_size(save()), PreferenceStore::kMaxFileBytes) << "the last good save stays";
}

TEST_F(StoreFixture, AFullDiskKeepsTheLastGoodSave) {
    auto s = open();
    s->setInt("money", 100);
    ASSERT_TRUE(s->flushAndWait());
    {
        // A size limit of 0 stands in for the full disk. The write to the temporary fails before
        // the save is replaced, so the save keeps its old bytes. The limit ends with this block,
        // and the checks after it run without it.
        cm::testing::FileSizeLimit full(0);
        s->setInt("money", 300);
        EXPECT_FALSE(s->flushAndWait());
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("File too large"), std::string::npos) << warnings[0];
    EXPECT_NE(s->lastError().find("write preferences.txt.tmp"), std::string::npos) << s->lastError();
    EXPECT_EQ(readAll(save()), kHead + "money=100\n# end\n");
    EXPECT_FALSE(fs::exists(dir / "preferences.txt.tmp"));
}

}  // namespace
