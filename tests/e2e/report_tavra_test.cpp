// `station report tavra ...`: the information and log documents saved
// through the dialogs' own "Save To File", and the Detector method report
// printed onto the page printer, against the simulator on 127.0.0.120-127.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "document_reader.h"
#include "kvo/user/rtf.h"
#include "show_support.h"

namespace kvo::e2e {
namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An instrument whose name and serial number hold RTF's own characters.
const std::string kOddName = "Ta\\{v}ra";
const std::string kOddSerial = "S{7}\\";

TEST_F(ShowTavra, TheInformationReportHoldsTheInstrumentsIdentityLiterally) {
    const fs::path rtf = file("info.rtf");
    const ProcessResult r = report({"info", "--sim-address", "127.0.0.120", "--sim-set", "name=" + kOddName,
                                    "--sim-set", "serial=" + kOddSerial, "--out", rtf.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("info report of tavra on the bundled simulator at 127.0.0.120:10001 written to"),
              std::string::npos)
        << r.out;
    const std::string document = readFile(rtf);
    ASSERT_TRUE(WellFormedRtf(document));
    const std::wstring text = kvo::user::rtfToText(document);
    EXPECT_NE(text.find(station::widen(kOddName)), std::wstring::npos) << station::narrow(text).substr(0, 600);
    EXPECT_NE(text.find(station::widen(kOddSerial)), std::wstring::npos) << station::narrow(text).substr(0, 600);
}

TEST_F(ShowTavra, TheLogReportHoldsTheInstrumentsLogs) {
    const fs::path rtf = file("log.rtf");
    const ProcessResult r = report({"log", "--sim-address", "127.0.0.121", "--sim-set", "name=" + kOddName,
                                    "--sim-set", "error-log=3", "--out", rtf.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string document = readFile(rtf);
    ASSERT_TRUE(WellFormedRtf(document));
    const std::wstring text = kvo::user::rtfToText(document);
    EXPECT_NE(text.find(station::widen(kOddName)), std::wstring::npos) << station::narrow(text).substr(0, 600);
    EXPECT_GT(text.size(), 200u) << "the logs' tables";
}

// Someone who can write the report's folder keeps planting a link to
// another file under the report's name while the report runs: the report
// replaces the link, and the file it pointed at is left as it was.
TEST_F(ShowTavra, AReportReplacesALinkPlantedUnderItsNameAndNeverWritesThroughIt) {
    const fs::path target = file("someone-elses.txt");
    const fs::path rtf = file("info.rtf");
    { std::ofstream(target) << "not the report"; }
    std::atomic<bool> stop{false};
    std::atomic<int> planted{0};
    std::thread planter([&] {
        while (!stop.load()) {
            // symlink() plants only where the name is free: it never removes
            // what the report put there.
            if (::symlink(target.c_str(), rtf.c_str()) == 0) ++planted;
            std::error_code ec;
            if (fs::is_regular_file(fs::symlink_status(rtf, ec))) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const ProcessResult r = report({"info", "--sim-address", "127.0.0.127", "--out", rtf.string()});
    stop.store(true);
    planter.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(planted.load(), 1);
    EXPECT_TRUE(readFile(target) == "not the report") << "the link's target was written";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(rtf)));
    EXPECT_TRUE(WellFormedRtf(readFile(rtf)));
    // The station's own folder beside it is gone again.
    for (const auto& entry : fs::directory_iterator(rtf.parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".station-report", 0), std::string::npos) << entry.path();
}

// A report the disk has no room for (here a file-size limit of 4 KiB, which
// the module's registration stays below and the information report
// exceeds; a full disk alike) replaces nothing: the user's earlier report
// stays as it was, the module's failure and the system's reason are told,
// and the command fails. A method report's page alike, not as a page that
// was never drawn.
TEST_F(ShowTavra, AReportThatCannotBeWrittenWholeLeavesTheEarlierOne) {
#if defined(__SANITIZE_THREAD__)
    // Under a file-size limit the thread sanitizer's own start-up dies of a
    // bus error before the station runs; the other builds run this.
    GTEST_SKIP() << "the thread sanitizer cannot start under a file-size limit";
#endif
    const struct {
        const char* kind;
        const char* file;
        const char* target;
    } cases[] = {{"info", "info.rtf", "--sim-address 127.0.0.118"}, {"method", "method.png", "--demo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path earlier = file(c.file);
        { std::ofstream(earlier) << "the earlier report\n"; }
        const ProcessResult r =
            runProcess({"/bin/sh", "-c",
                        std::string("ulimit -f 8 && exec '") + kStation + "' report tavra " + c.kind + " " + c.target +
                            " --out '" + earlier.string() + "' --module '" + KVO_TAVRA_MODULE + "'"},
                       {{"KVO_REGISTRY_DIR", m_registry}});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("station: cannot write " + earlier.string() + ": File too large\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("written to"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(earlier), "the earlier report\n");
    }
}

// The lines of a UTF-8 text with each run of blanks and tabs made one space, blank lines dropped.
// The word processor writes a byte-order mark first and keeps runs of blanks as narrow spaces (U+2006).
std::vector<std::string> normalisedLines(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    for (std::size_t at; (at = text.find("\xE2\x80\x86")) != std::string::npos;) text.replace(at, 3, " ");
    std::vector<std::string> lines;
    std::string line;
    bool blank = false;
    auto flush = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
        blank = false;
    };
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            flush();
        } else if (c == ' ' || c == '\t') {
            blank = !line.empty();
        } else {
            if (blank) line += ' ';
            blank = false;
            line += c;
        }
    }
    flush();
    return lines;
}

// A word processor opens both documents and reads the same text from them as
// the station's own reader does: every line, in order.
TEST_F(ShowTavra, AWordProcessorReadsTheInformationAndLogReports) {
    const struct {
        const char* report;
        const char* address;
    } cases[] = {{"info", "127.0.0.125"}, {"log", "127.0.0.126"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const fs::path rtf = file((std::string(c.report) + ".rtf").c_str());
        const ProcessResult r = report({c.report, "--sim-address", c.address, "--sim-set", "error-log=3", "--out",
                                        rtf.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        fs::path txt;
        kvo::test::convertWithReader(rtf, kvo::test::ReaderComponent::WordProcessor, "txt:Text (encoded):UTF8", &txt);
        if (IsSkipped() || HasFatalFailure()) return;
        const std::vector<std::string> theirs = normalisedLines(readFile(txt));
        const std::vector<std::string> ours = normalisedLines(station::narrow(kvo::user::rtfToText(readFile(rtf))));
        ASSERT_GT(ours.size(), 5u);
        EXPECT_EQ(theirs, ours);
    }
}

// A4 at the page printer's picture resolution (150 dpi).
constexpr int kPageWidth = 1240;
constexpr int kPageHeight = 1754;

TEST_F(ShowTavra, TheMethodReportIsPrintedOnOnePage) {
    const struct {
        const char* subdevice;
        const char* address;
    } cases[] = {{"detector", "127.0.0.122"}, {"pda", "127.0.0.123"}};
    for (const auto& c : cases) {
        const fs::path png = file((std::string("method-") + c.subdevice + ".png").c_str());
        const ProcessResult r =
            report({"method", "--subdevice", c.subdevice, "--sim-address", c.address, "--out", png.string()});
        ASSERT_EQ(r.exitCode, 0) << c.subdevice << ": " << r.err;
        EXPECT_EQ(r.out.find("page 2"), std::string::npos) << r.out;
        const Png page(png);
        ASSERT_TRUE(page.ok()) << c.subdevice;
        EXPECT_EQ(page.width(), kPageWidth);
        EXPECT_EQ(page.height(), kPageHeight);
        // The title and the tables across the top of the page, the rest blank.
        const int w = page.width(), h = page.height();
        EXPECT_GT(page.ink(0, 0, w, h / 20), 200) << c.subdevice << ": title line";
        EXPECT_GT(page.ink(0, h / 20, w, h / 4), 1000) << c.subdevice << ": tables";
        EXPECT_EQ(page.ink(0, 2 * h / 3, w, h), 0) << c.subdevice << ": nothing below the report";
    }
}

TEST_F(ShowTavra, AMethodReportTheModuleDoesNotDrawIsNotAvailable) {
    // The MathDetector's print has no report of its own.
    const fs::path png = file("math.png");
    const ProcessResult r =
        report({"method", "--subdevice", "math", "--config-set", "MathChannels=1", "--demo", "--out", png.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("station: method report not available: the MathDetector print has no report to print"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(png));
}

TEST_F(ShowTavra, AReportOfAnUnreachableInstrumentFails) {
    const ProcessResult r = report({"info", "--tcp", "127.0.0.124", "--out", file("x.rtf").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no instrument answered at 127.0.0.124:10001"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("x.rtf")));
}

}  // namespace
}  // namespace kvo::e2e
