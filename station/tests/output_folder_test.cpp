#include <filesystem>
#include <fstream>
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
    // No temporary is left behind.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) entries += entry.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 1u);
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
    EXPECT_TRUE(folder.writeWhole("chromatogram.png", [](const fs::path& path) {
        std::ofstream(path, std::ios::binary) << "PNG";
        return true;
    }));
    EXPECT_FALSE(folder.writeWhole("spectra.csv", [](const fs::path&) { return false; }));
    EXPECT_EQ(contents(victim), "precious\n");
    EXPECT_FALSE(fs::is_symlink(dir / "events.log"));
    EXPECT_EQ(contents(dir / "events.log"), "line\n");
    EXPECT_EQ(contents(dir / "chromatogram.png"), "PNG");
    EXPECT_FALSE(fs::exists(dir / "spectra.csv")) << "a failed writer leaves no file";
}

}  // namespace
}  // namespace kvo::station
