// Opens a file we wrote (EMF picture, RTF report) in an ordinary office program,
// headless, and converts it, as proof that readers other than our own take it.
// Test code only; called on the test's thread. The word processor reads RTF, the
// drawing program reads EMF: each check names the component its format needs.
//
// Without the program (or the component) the check is skipped, unless the
// environment sets KVO_REQUIRE_READERS (the test command does, after installing
// them): then a missing reader, a time-out or a failed conversion fails the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kvo::test {

enum class ReaderComponent { WordProcessor, Drawing };

inline bool readersRequired() {
    const char* v = std::getenv("KVO_REQUIRE_READERS");
    return v && *v && std::string(v) != "0";
}

// The installed component's registry file, or empty when the office program or
// that component is missing.
inline std::filesystem::path readerComponentFile(ReaderComponent component) {
    for (const char* dir : {"/usr/lib/libreoffice", "/opt/libreoffice"}) {
        const std::filesystem::path root(dir);
        if (!std::filesystem::exists(root / "program" / "soffice")) continue;
        auto file = root / "share" / "registry" / (component == ReaderComponent::Drawing ? "draw.xcd" : "writer.xcd");
        if (std::filesystem::exists(file)) return root / "program" / "soffice";
    }
    return {};
}

// Converts `file` into `format` ("png", "txt:Text", ...) beside it; `*out` is the
// converted file, named as the program names it (stem + "." + extension).
// GTEST_SKIPs or fails as the header says; callers return on IsSkipped() or
// HasFatalFailure().
inline void convertWithReader(const std::filesystem::path& file, ReaderComponent component, const std::string& format,
                              std::filesystem::path* out) {
    const char* what = component == ReaderComponent::Drawing ? "the office drawing component" : "the word processor";
    const std::filesystem::path program = readerComponentFile(component);
    if (program.empty()) {
        if (readersRequired()) FAIL() << what << " is not installed and KVO_REQUIRE_READERS is set";
        GTEST_SKIP() << what << " is not installed; the reader check needs it";
    }
    const auto dir = file.parent_path();
    // A profile of its own per run: two office processes on one profile (ctest
    // runs these tests side by side) refuse or spoil each other's work.
    const auto profile = dir / "reader-profile";
    const std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() + "' timeout 180 '" +
                            program.string() + "' -env:UserInstallation=file://" + profile.string() +
                            " --headless --convert-to '" + format + "' '" + file.filename().string() +
                            "' > reader.log 2>&1";
    const int rc = std::system(cmd.c_str());
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 124) {
        if (readersRequired()) FAIL() << what << " took longer than 180 s on " << file;
        GTEST_SKIP() << what << " took longer than 180 s";
    }
    ASSERT_EQ(rc, 0) << what << " failed on " << file << " (see " << (dir / "reader.log") << ")";
    const std::string extension = format.substr(0, format.find(':'));
    *out = dir / (file.stem().string() + "." + extension);
    ASSERT_TRUE(std::filesystem::exists(*out)) << what << " wrote no " << *out << " (see " << (dir / "reader.log")
                                               << ")";
}

}  // namespace kvo::test
