// `station show tavra ...` as a user runs it: the station program as a child
// process with the Tavra module, against the bundled simulator on this
// file's own loopback addresses (127.0.0.112-119) or in demo mode. What is
// checked is what a user would look at: the picture's size and that the
// parts of it where the window's controls sit are drawn, the texts the
// dialogs show, and the exit code and message when a window cannot be shown.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "show_support.h"

namespace kvo::e2e {
namespace {

TEST_F(ShowTavra, TheAboutBoxIsPhotographedWhileUpAndThenClosed) {
    const fs::path png = file("about.png");
    const ProcessResult r = show({"about", "--demo", "--settle", "0", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("about of tavra in demo mode written to " + png.string()), std::string::npos) << r.out;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    // A dialog with a caption and texts, not an empty frame.
    EXPECT_GT(picture.width(), 150);
    EXPECT_GT(picture.height(), 80);
    EXPECT_GT(picture.ink(0, picture.height() / 4, picture.width(), picture.height()), 50)
        << "the about box's texts are drawn";
}

TEST_F(ShowTavra, TheConfigurationDialogIsPhotographedWithItsGroups) {
    const fs::path png = file("config.png");
    const ProcessResult r = show({"config", "--sim-address", "127.0.0.114", "--settle", "0", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.width(), 300);
    EXPECT_GT(picture.height(), 300);
    // Connection group at the top, channel names in the middle, the
    // dialog's buttons at the bottom.
    const int w = picture.width(), h = picture.height();
    EXPECT_GT(picture.ink(0, h / 16, w, h / 4), 200) << "connection";
    EXPECT_GT(picture.ink(0, h / 3, w, 2 * h / 3), 400) << "channels";
    EXPECT_GT(picture.ink(0, 7 * h / 8, w, h), 50) << "buttons";
}

// The dialog the station opens through the subdevice object's Config entry
// shows the connection the station set up, and cancelling it changes nothing.
TEST_F(ShowTavraInProcess, TheConfigurationDialogShowsTheStationsConnection) {
    station::InstrumentOptions options = simulator("127.0.0.115");
    station::ShowSession session(tavra(), options, m_err);
    ASSERT_NO_THROW(session.open()) << m_err.str();
    std::wstring caption;
    bool addressShown = false;
    const HRESULT result = station::runModal(
        "configuration dialog", [&] { return session.object(0)->Config(station::ShowSession::kDevNo, nullptr); },
        [&](HWND dialog) {
            caption = kvo::user::drive::text(dialog);
            addressShown = kvo::user::drive::findByText(dialog, L"127.0.0.115") != nullptr;
        },
        nullptr, m_err);
    EXPECT_EQ(result, E_ABORT) << "a cancelled dialog configures nothing";
    EXPECT_FALSE(caption.empty());
    EXPECT_TRUE(addressShown) << "the dialog shows the instrument's address";
}

TEST_F(ShowTavra, AWindowTheModuleDoesNotOfferIsNotAvailable) {
    // The MathDetector has no monitor of its own: its control says so.
    const fs::path png = file("math.png");
    const ProcessResult r = show({"monitor", "--subdevice", "math", "--config-set", "MathChannels=1", "--demo",
                                  "--settle", "0", "--out", png.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("station: monitor not available: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MathDetector"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));

    // Scans are another module's: the Tavra panel has no command for one.
    const fs::path scan = file("scan.png");
    const ProcessResult s = show({"scan", "--demo", "--settle", "0", "--out", scan.string()});
    EXPECT_EQ(s.exitCode, 2) << s.err;
    EXPECT_NE(s.err.find("the tavra monitor panel opens no scan dialog"), std::string::npos) << s.err;
    EXPECT_FALSE(fs::exists(scan));
}

TEST_F(ShowTavra, ASubdeviceTheConfigurationLacksIsAFailure) {
    // The module's default configuration has no math channel.
    const ProcessResult r = show({"method", "--subdevice", "math", "--demo", "--out", file("x.png").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("the device has no MathDetector channel in its configuration"), std::string::npos) << r.err;
}

// A picture the disk has no room for (here a file-size limit of 8 KiB,
// which the module's registration stays below) is told with the system's
// reason: a dialog's (photographed while the module's call that opened it
// runs) and a hosted control's.
TEST_F(ShowTavra, APictureThatCannotBeWrittenSaysWhy) {
#if defined(__SANITIZE_THREAD__)
    // Under a file-size limit the thread sanitizer's own start-up dies of a
    // bus error before the station runs; the other builds run this.
    GTEST_SKIP() << "the thread sanitizer cannot start under a file-size limit";
#endif
    for (const std::string window : {"about", "monitor"}) {
        SCOPED_TRACE(window);
        const fs::path png = file((window + ".png").c_str());
        const ProcessResult r =
            runProcess({"/bin/sh", "-c",
                        "ulimit -f 16 && exec '" + kStation + "' show tavra " + window + " --demo --settle 0 --out '" +
                            png.string() + "' --module '" + KVO_TAVRA_MODULE + "'"},
                       {{"KVO_REGISTRY_DIR", m_registry}});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("station: cannot write " + png.string() + ": File too large\n"), std::string::npos)
            << r.err;
    }
}

TEST_F(ShowTavra, AnInstrumentThatDoesNotAnswerFailsWithItsAddress) {
    // Nothing listens on this test's address: the link's first failure ends it.
    const ProcessResult r = show({"monitor", "--tcp", "127.0.0.113", "--out", file("x.png").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no instrument answered at 127.0.0.113:10001"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("x.png")));
}

TEST_F(ShowTavra, ASimulatorSettingTheSimulatorDoesNotTakeIsAFailure) {
    const ProcessResult r = show({"monitor", "--sim-set", "lamps=sometimes", "--out", file("x.png").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("simulator setting lamps=sometimes: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("x.png")));
}

// The picture's folder is opened as a report's: a link planted at the
// folder by someone who may write the folder above, a folder others may
// write into (unless forced) and a folder a station run is still writing
// into are refused before any instrument is reached, and nothing is
// written through the link or over the run's files. The report honours
// the run alike.
TEST_F(ShowTavra, AFolderThatIsNotTheUsersOrThatARunWritesIsRefused) {
    const fs::path theirs = file("theirs");
    const fs::path linked = file("linked");
    const fs::path open = file("open");
    const fs::path running = file("running");
    for (const fs::path& folder : {theirs, open, running}) fs::create_directory(folder);
    fs::create_directory_symlink(theirs, linked);
    fs::permissions(open, fs::perms::all, fs::perm_options::replace);
    // A run's lock as a run holds it, and one of its files.
    const int lock = ::open((running / ".station.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    { std::ofstream(running / "chromatogram.csv") << "time_min\n"; }
    const std::string inUse = " is in use by a station run that is still writing into it; choose another --out";
    struct Case {
        const char* command;
        std::vector<std::string> args;
        fs::path out;
        std::string said;
    } cases[] = {
        {"show", {"about"}, linked / "about.png", " is a symbolic link; name the folder itself"},
        {"show", {"about"}, open / "about.png", " is writable by others; "},
        {"show", {"monitor", "--force"}, running / "chromatogram.png", inUse},
        {"report", {"info", "--force"}, running / "chromatogram.csv", inUse},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--demo", "--out", c.out.string()});
        const ProcessResult r = std::string(c.command) == "show" ? show(args) : report(args);
        EXPECT_EQ(r.exitCode, 1) << c.out << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.out << ": " << r.err;
    }
    EXPECT_TRUE(fs::is_empty(theirs)) << "written through the link";
    EXPECT_FALSE(fs::exists(open / "about.png"));
    EXPECT_FALSE(fs::exists(running / "chromatogram.png"));
    std::ostringstream kept;
    kept << std::ifstream(running / "chromatogram.csv").rdbuf();
    EXPECT_EQ(kept.str(), "time_min\n") << "the run's file was replaced";
    close(lock);

    // Forced, a folder open to others takes the picture.
    const ProcessResult forced = show({"about", "--demo", "--settle", "0", "--force", "--out", (open / "about.png").string()});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_TRUE(Png(open / "about.png").ok());
}

TEST_F(ShowTavra, BadArgumentsAreUsageErrors) {
    const ProcessResult r = show({"graph"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown window graph"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvo::e2e
