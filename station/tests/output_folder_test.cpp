#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "kvo/station/output_folder.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

namespace fs = std::filesystem;

using testing::contents;

std::string refusal(const fs::path& path, bool overwrite) {
    try {
        OutputFolder folder(path, overwrite);
    } catch (const OutputFolderError& error) {
        return error.what();
    }
    return {};
}

// The log of a run that ended before its start, whatever stopped it, holds
// no results: a retry into its folder needs no --force.
TEST(OutputFolder, ALogOfARunThatNeverStartedIsToldFromOneThatDid) {
    auto line = [](const std::string& text) { return "-0.01\tstation\trun\t0\t0\t0\t0\t" + text + "\n"; };
    const struct {
        std::string log;
        bool unstarted;
    } cases[] = {
        {line("run failed: the instrument refused the method"), true},
        {line("stopped by a hang-up before the run started"), true},
        {line("stopped by Ctrl-C before the run started"), true},
        {line("run start: tavra") + line("run stopped by SIGTERM"), false},
        {line("the link is lost"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isUnstartedRunLog(c.log), c.unstarted) << c.log;
}

TEST(OutputFolder, MakesTheFolderAndWritesFilesAsTheyAreFlushed) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "a" / "run";
    OutputFolder folder(dir, false);
    ASSERT_TRUE(fs::is_directory(dir));
    auto file = folder.create("chromatogram.csv");
    file->stream() << "time_min\n";
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "") << "nothing before the flush";
    file->flush();
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "time_min\n") << "the final name holds the flushed rows";
    file->stream() << "0\n";
    file->close();
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "time_min\n0\n");
    // No temporary is left behind; the run's lock file is the user's alone.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{".station.lock", "chromatogram.csv"}));
    EXPECT_EQ(fs::status(dir / ".station.lock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(OutputFolder, RefusesWhatIsNoFreshFolderOfItsOwn) {
    testing::TempFolder temp;
    const fs::path used = temp.path() / "used";
    fs::create_directory(used);
    std::ofstream(used / "events.log") << "old\n";
    const fs::path file = temp.path() / "file";
    std::ofstream(file) << "x";
    const fs::path link = temp.path() / "link";
    fs::create_directory_symlink(temp.path() / "elsewhere", link);
    const fs::path empty = temp.path() / "empty";
    fs::create_directory(empty);
    struct Case {
        fs::path path;
        bool overwrite;
        const char* refusal;  // part of the message; empty: accepted
    };
    const Case cases[] = {
        {used, false, "already holds a run's outputs (events.log)"},
        {empty, false, ""},
        {file, false, "is a file, not a folder"},
        {file / "run", false, "Not a directory"},
        {link, true, "is a symbolic link"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(c.path, c.overwrite);
        if (*c.refusal == '\0') EXPECT_EQ(message, "") << c.path;
        else EXPECT_NE(message.find(c.refusal), std::string::npos) << c.path << ": " << message;
    }
    EXPECT_EQ(contents(used / "events.log"), "old\n") << "a refusal touches no file";
    // Forced, the earlier run's outputs go before the new run writes.
    EXPECT_EQ(refusal(used, true), "");
    EXPECT_FALSE(fs::exists(used / "events.log"));
}

TEST(OutputFolder, APlantedLinkIsReplacedNeverWrittenThrough) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    fs::create_directory(dir);
    const fs::path victim = temp.path() / "victim.txt";
    std::ofstream(victim) << "precious\n";
    fs::create_symlink(victim, dir / "events.log");
    fs::create_symlink(victim, dir / "chromatogram.png");
    OutputFolder folder(dir, true);
    auto log = folder.create("events.log");
    log->stream() << "line\n";
    log->close();
    EXPECT_TRUE(folder.writeWhole("chromatogram.png", [](int fd) { return writeAll(fd, "PNG"); }));
    EXPECT_FALSE(folder.writeWhole("spectra.csv", [](int) { return false; }));
    EXPECT_EQ(contents(victim), "precious\n");
    EXPECT_FALSE(fs::is_symlink(dir / "events.log"));
    EXPECT_EQ(contents(dir / "events.log"), "line\n");
    EXPECT_EQ(contents(dir / "chromatogram.png"), "PNG");
    EXPECT_FALSE(fs::exists(dir / "spectra.csv")) << "a failed writer leaves no file";
}

// A folder a run writes into is no other run's, --force or not; the lock
// ends with the run, or with its process however that ends.
TEST(OutputFolder, AFolderInUseIsRefusedEvenWhenForced) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    auto first = std::make_unique<OutputFolder>(dir, false);
    auto log = first->create("events.log");
    log->stream() << "first run\n";
    ASSERT_TRUE(log->flush());
    for (bool overwrite : {false, true})
        EXPECT_NE(refusal(dir, overwrite).find(" is in use by a station run"), std::string::npos) << overwrite;
    EXPECT_EQ(contents(dir / "events.log"), "first run\n") << "the run's files are left alone";
    log.reset();
    first.reset();
    EXPECT_EQ(refusal(dir, true), "") << "the lock ends with the run";

    // Another process's run, killed: its lock goes with it.
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OutputFolder theirs(dir, true);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        (void)!read(hold[0], &byte, 1);  // until killed
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_NE(refusal(dir, true).find(" is in use by a station run"), std::string::npos);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
    EXPECT_EQ(refusal(dir, true), "") << "a crashed run leaves no lock";
}

// The run's lock is a file of the user's own in the folder: a lock anyone
// else takes on the folder itself holds up no run, and a lock file that is
// not the user's own is refused with who made it rather than taken for a
// run's. A folder of an earlier run, made before there was a lock file,
// gets one.
TEST(OutputFolder, OnlyTheUsersOwnLockFileHoldsUpARun) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    fs::create_directory(dir);
    std::ofstream(dir / "events.log") << "an earlier run's\n";
    const int other = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(refusal(dir, true), "") << "a lock on the folder itself is anyone's to take";
    close(other);
    EXPECT_EQ(fs::status(dir / ".station.lock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Opened by others before, of the user's own: it is the user's alone again.
    fs::permissions(dir / ".station.lock", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(refusal(dir, true), "");
    EXPECT_EQ(fs::status(dir / ".station.lock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const fs::path elsewhere = temp.path() / "elsewhere";
    std::ofstream(elsewhere) << "kept\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* refusal;
    };
    std::vector<Case> cases = {
        {"a link", [&](const fs::path& lock) { fs::create_symlink(elsewhere, lock); },
         " holds a link under the name of its lock file .station.lock"},
        {"a folder", [](const fs::path& lock) { fs::create_directory(lock); },
         " holds something else than a lock file under .station.lock"},
    };
    // Another user's file needs a user who may give one away.
    if (geteuid() == 0)
        cases.push_back({"another user's", [](const fs::path& lock) {
                             std::ofstream(lock) << "";
                             ASSERT_EQ(chown(lock.c_str(), 4242, 4242), 0);
                         },
                         " holds the lock file .station.lock of uid 4242, not of a station run of yours"});
    for (const Case& c : cases) {
        const fs::path planted = temp.path() / c.name;
        fs::create_directory(planted);
        c.plant(planted / ".station.lock");
        EXPECT_NE(refusal(planted, true).find(c.refusal), std::string::npos) << c.name << ": " << refusal(planted, true);
    }
    EXPECT_EQ(contents(elsewhere), "kept\n");
}

// A file a command saves whole (a picture, a report) into a folder a run
// writes into could replace one of the run's: it holds the run's lock
// shared, and the run holds it alone.
TEST(SaveFolder, ARunsFolderTakesNoSavedFileWhileTheRunWrites) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    auto run = std::make_unique<OutputFolder>(dir, false);
    auto csv = run->create("chromatogram.csv");
    csv->stream() << "time_min\n";
    ASSERT_TRUE(csv->flush());
    const std::string inUse = " is in use by a station run that is still writing into it";
    for (bool force : {false, true}) {
        try {
            SaveFolder folder(dir / "chromatogram.csv", force);
            ADD_FAILURE() << "a running run's folder was taken, force " << force;
        } catch (const OutputFolderError& error) {
            EXPECT_NE(std::string(error.what()).find(inUse), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "time_min\n");
    csv.reset();
    run.reset();
    {
        // The run ended: a file may go there, and no run starts while it is saved.
        SaveFolder folder(dir / "chromatogram.png", false);
        EXPECT_NE(refusal(dir, true).find(" is in use by a station saving a file into it"), std::string::npos);
        std::ofstream(folder.document()) << "picture";
        folder.publish();
    }
    EXPECT_EQ(contents(dir / "chromatogram.png"), "picture");
    EXPECT_EQ(refusal(dir, true), "") << "the save's hold ends with it";

    // A folder no run has written into yet: a run that starts there while
    // the file is being made still keeps its own files.
    const fs::path later = temp.path() / "later";
    fs::create_directory(later);
    SaveFolder folder(later / "chromatogram.csv", false);
    std::ofstream(folder.document()) << "report";
    OutputFolder started(later, false);
    auto rows = started.create("chromatogram.csv");
    rows->stream() << "time_min\n";
    ASSERT_TRUE(rows->flush());
    try {
        folder.publish();
        ADD_FAILURE() << "published over a running run's file";
    } catch (const OutputFolderError& error) {
        EXPECT_NE(std::string(error.what()).find(inUse), std::string::npos) << error.what();
    }
    EXPECT_EQ(contents(later / "chromatogram.csv"), "time_min\n");
}

// Once opened, the folder is reached by its descriptor alone: renamed away
// and replaced by a link to someone else's, it still gets the file, and
// the link's target nothing.
TEST(SaveFolder, AFolderSwappedForALinkIsNotWrittenThrough) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "pictures";
    const fs::path theirs = temp.path() / "theirs";
    fs::create_directory(dir);
    fs::create_directory(theirs);
    SaveFolder folder(dir / "monitor.png", false);
    std::ofstream(folder.document()) << "picture";
    fs::rename(dir, temp.path() / "moved");
    fs::create_directory_symlink(theirs, dir);
    folder.publish();
    EXPECT_EQ(contents(temp.path() / "moved" / "monitor.png"), "picture");
    EXPECT_TRUE(fs::is_empty(theirs));
}

// A file the system stops taking (a full disk; here a file size limit)
// ends with its last whole row and takes nothing more, whatever comes
// later; the rows that did not fit are counted and the failure said.
TEST(OutputFolder, AFileTheSystemRefusesEndsWithItsLastWholeRow) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    OutputFolder folder(dir, false);
    auto spectra = folder.create("spectra.csv");
    auto chromatogram = folder.create("chromatogram.csv");
    const std::string header = "time_min,250 nm [mAU]\n";  // 22 bytes
    const std::string row = "0.001,12345.678\n";        // 16 bytes
    {
        testing::FileSizeLimit limit(100);
        spectra->stream() << header;
        ASSERT_TRUE(spectra->flush());
        for (int i = 0; i < 3; ++i) spectra->stream() << row;
        EXPECT_TRUE(spectra->flush()) << "70 bytes fit";
        for (int i = 0; i < 5; ++i) spectra->stream() << row;
        EXPECT_FALSE(spectra->flush()) << "30 bytes more fit: one row and a part of the next";
        EXPECT_EQ(contents(dir / "spectra.csv"), header + row + row + row + row)
            << "the rows that fitted whole stay, the cut one goes";
        EXPECT_EQ(spectra->rowsLost(), 4u);
        EXPECT_EQ(spectra->failure(), "cannot write " + (dir / "spectra.csv").string() + ": File too large");
        // A file that failed takes nothing more, even what would fit.
        spectra->stream() << "1\n";
        EXPECT_FALSE(spectra->flush());
        EXPECT_EQ(spectra->rowsLost(), 5u);
        // The other files go on.
        chromatogram->stream() << "time_min,A\n0,1\n";
        EXPECT_TRUE(chromatogram->flush());
    }
    EXPECT_FALSE(spectra->close());
    EXPECT_TRUE(chromatogram->close());
    EXPECT_EQ(contents(dir / "spectra.csv").size(), header.size() + 4 * row.size());
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "time_min,A\n0,1\n");
}

}  // namespace
}  // namespace kvo::station
