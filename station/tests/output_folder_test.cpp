#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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
    // Another user's file needs a user who may give one away: closed to the
    // user, it may be the lock of a run of theirs.
    if (geteuid() == 0)
        cases.push_back({"another user's", [](const fs::path& lock) {
                             std::ofstream(lock) << "";
                             ASSERT_EQ(chown(lock.c_str(), 4242, 4242), 0);
                             fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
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

// A lock file that others could open (and hold for good), that has another
// name too (another file's: a mode set on it would be set there) or that is
// another user's and open to the user is not used: a fresh one of the
// user's own, closed to others, takes its place, and the file it was is
// left as it was.
TEST(OutputFolder, ALockFileOthersCouldHoldIsReplaced) {
    testing::TempFolder temp;
    const fs::path other = temp.path() / "other-file";
    const fs::perms open = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    const fs::perms closed = fs::perms::owner_read | fs::perms::owner_write;
    const fs::path otherOpen = temp.path() / "other-open";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        bool held;  // by whoever opened it
    };
    std::vector<Case> cases = {
        {"open to others", [&](const fs::path& lock) {
             std::ofstream(lock) << "";
             fs::permissions(lock, open);
         }, true},
        {"a second name of another file", [&](const fs::path& lock) {
             std::ofstream(other) << "kept\n";
             fs::permissions(other, closed);
             fs::create_hard_link(other, lock);
         }, false},
        {"a second name of another file open to others", [&](const fs::path& lock) {
             std::ofstream(otherOpen) << "kept\n";
             fs::permissions(otherOpen, open);
             fs::create_hard_link(otherOpen, lock);
         }, true},
    };
    if (geteuid() == 0)
        cases.push_back({"another user's open to the user", [&](const fs::path& lock) {
                             std::ofstream(lock) << "";
                             fs::permissions(lock, open);
                             ASSERT_EQ(chown(lock.c_str(), 4242, 4242), 0);
                         }, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = temp.path() / c.name;
        fs::create_directory(dir);
        const fs::path lock = dir / ".station.lock";
        c.plant(lock);
        // Held by whoever opened it: that holds up no run of the user's.
        const int holder = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (c.held) {
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        struct stat before {};
        ASSERT_EQ(fstat(holder, &before), 0);
        {
            std::unique_ptr<OutputFolder> folder;
            ASSERT_NO_THROW(folder = std::make_unique<OutputFolder>(dir, false));
            struct stat after {};
            ASSERT_EQ(lstat(lock.c_str(), &after), 0);
            EXPECT_NE(after.st_ino, before.st_ino) << "a fresh lock file";
            EXPECT_EQ(after.st_uid, geteuid());
            EXPECT_EQ(after.st_nlink, 1u);
            EXPECT_EQ(after.st_mode & 07777, 0600u);
            EXPECT_NE(refusal(dir, true).find(" is in use by a station run"), std::string::npos)
                << "the fresh lock is the run's";
        }
        struct stat old {};
        ASSERT_EQ(fstat(holder, &old), 0);
        EXPECT_EQ(old.st_mode & 07777, before.st_mode & 07777) << "the file it was keeps its mode";
        close(holder);
    }
    EXPECT_EQ(contents(other), "kept\n");
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::all, closed);
    EXPECT_EQ(contents(otherOpen), "kept\n");
    EXPECT_EQ(fs::status(otherOpen).permissions() & fs::perms::all, open);
}

// The folder of a run that ended before it started goes when it holds
// that run's log alone; one holding anything more is kept.
TEST(OutputFolder, AFolderOfARunThatNeverStartedIsRemovedWhenItHoldsNothingElse) {
    testing::TempFolder temp;
    const std::string unstarted = "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
                                  "0.001\tstation\trun\t0\t0\t0\t0\trun failed: refused\n";
    const std::string started = unstarted.substr(0, unstarted.find('\n') + 1) +
                                "0\tstation\trun\t0\t0\t0\t0\trun start: 1 s\n";
    struct Case {
        const char* name;
        std::string log;
        const char* other;  // another file in the folder, or none
        bool removed;
    };
    const Case cases[] = {
        {"unstarted", unstarted, nullptr, true},
        {"started", started, nullptr, false},
        {"with rows", unstarted, "chromatogram.csv", false},
        {"with a file of the user's", unstarted, "notes.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = temp.path() / c.name;
        OutputFolder folder(dir, false);
        {
            auto log = folder.create("events.log");
            log->stream() << c.log;
            ASSERT_TRUE(log->close());
        }
        if (c.other) std::ofstream(dir / c.other) << "x\n";
        EXPECT_EQ(folder.removeIfUnstarted(), c.removed);
        EXPECT_EQ(fs::exists(dir), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(contents(dir / "events.log"), c.log);
        }
    }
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

std::string saveRefusal(const fs::path& file) {
    try {
        SaveFolder folder(file, false);
    } catch (const OutputFolderError& error) {
        return error.what();
    }
    return {};
}

// A folder writable by its group is the user's alone when that group is
// the user's own private group (the user's name, no other member), as a
// folder made under a umask of 002 on such a system is; by any other group
// it is not. The folder is named whole, however it was typed.
TEST(SaveFolder, AFolderWritableByTheUsersPrivateGroupIsTheUsers) {
    testing::TempFolder temp;
    const fs::path ours = temp.path() / "ours";
    fs::create_directory(ours);
    fs::permissions(ours, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
    struct passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    struct group* own = getgrgid(user->pw_gid);
    ASSERT_NE(own, nullptr);
    const bool privateGroup = std::string(own->gr_name) == user->pw_name &&
                              (!own->gr_mem[0] || (std::string(own->gr_mem[0]) == user->pw_name && !own->gr_mem[1]));
    if (privateGroup) {
        EXPECT_EQ(saveRefusal(ours / "x.png"), "");
    }
    // Another group, when the user may give the folder away to one.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(ours.c_str(), 0, 4242), 0);
        EXPECT_NE(saveRefusal(ours / "x.png").find(" is writable by its group"), std::string::npos);
    }
    if (!privateGroup && geteuid() != 0) GTEST_SKIP() << "the user has no private group to give the folder";

    const fs::path relative = fs::relative(temp.path() / "ours", fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    fs::permissions(ours, fs::perms::all);
    const std::string whole = fs::absolute(relative).string();
    EXPECT_EQ(saveRefusal(relative / "x.png").rfind("the output folder " + whole + " is writable by others", 0), 0u)
        << saveRefusal(relative / "x.png");
}

// A file a saved document replaces keeps its mode, without the right to
// run as its owner or group; another user's lock file in the folder (one
// of theirs a run of theirs may hold) is refused naming them.
TEST(SaveFolder, AReplacedFileKeepsItsModeButNoSetIdBit) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "reports";
    fs::create_directory(dir);
    std::ofstream(dir / "info.rtf") << "earlier";
    ASSERT_EQ(chmod((dir / "info.rtf").c_str(), 06751), 0);
    {
        SaveFolder folder(dir / "info.rtf", false);
        std::ofstream(folder.document()) << "report";
        folder.publish();
    }
    EXPECT_EQ(contents(dir / "info.rtf"), "report");
    struct stat st {};
    ASSERT_EQ(stat((dir / "info.rtf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);

    if (geteuid() != 0) return;
    std::ofstream(dir / ".station.lock") << "";
    ASSERT_EQ(chown((dir / ".station.lock").c_str(), 4242, 4242), 0);
    ASSERT_EQ(chmod((dir / ".station.lock").c_str(), 0600), 0);
    EXPECT_NE(saveRefusal(dir / "info.rtf").find(" holds the lock file .station.lock of uid 4242"), std::string::npos)
        << saveRefusal(dir / "info.rtf");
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
