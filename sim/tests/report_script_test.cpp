// Report scripts: what a good file gives, and the FILE:LINE refusal of each
// kind of bad line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "kvo/sim/report_script.h"

namespace kvo::sim {
namespace {

using Kind = ScriptLine::Kind;

TEST(ReportScript, ReadsReportsCommentsAndPlugLines) {
  const std::string text =
      "# a box's run\n"
      "\n"
      "0 00 03 03 E8 01 00 03 20 00   # first report\r\n"
      "10\t000303f201000320 00\n"
      "10 00 03 03 FC 00 00 02 58 00\n"
      "  250 UNPLUG\n"
      "900 replug # back\n"
      "900 ff\n";
  const auto script = parseReportScript(text, "run.txt");
  EXPECT_EQ(script.name, "run.txt");
  ASSERT_EQ(script.lines.size(), 6u);
  EXPECT_EQ(script.lines[0], (ScriptLine{0, Kind::Report, {0x00, 0x03, 0x03, 0xE8, 0x01, 0x00, 0x03, 0x20, 0x00}, 3}));
  EXPECT_EQ(script.lines[1], (ScriptLine{10, Kind::Report, {0x00, 0x03, 0x03, 0xF2, 0x01, 0x00, 0x03, 0x20, 0x00}, 4}));
  // Two lines share 10 ms: equal times are accepted, and file order is kept.
  EXPECT_EQ(script.lines[2].timeMs, 10u);
  EXPECT_EQ(script.lines[3], (ScriptLine{250, Kind::Unplug, {}, 6}));
  EXPECT_EQ(script.lines[4], (ScriptLine{900, Kind::Replug, {}, 7}));
  EXPECT_EQ(script.lines[5], (ScriptLine{900, Kind::Report, {0xFF}, 8}));
}

// The formatter writes the time in decimal and the bytes as upper-case pairs, with no line end, so
// the test adds one before parsing.
TEST(ReportScript, FormattedLinesReadBack) {
  const Bytes report = {0x00, 0x03, 0xFF, 0xFA, 0x01, 0x00, 0x0B, 0xB8, 0x00};
  const std::string line = formatScriptLine(65530, report);
  EXPECT_EQ(line, "65530 00 03 FF FA 01 00 0B B8 00");
  const auto script = parseReportScript(line + "\n", "x");
  ASSERT_EQ(script.lines.size(), 1u);
  EXPECT_EQ(script.lines[0].timeMs, 65530u);
  EXPECT_EQ(script.lines[0].report, report);
}

TEST(ReportScript, RefusesBadLinesWithFileAndLine) {
  struct Case {
    std::string text;
    std::string message;  // what the error starts with
    std::string reason;   // a part of the reason
  };
  // With 8193 digits the text also breaks the odd-count and report-size rules. The expected reason
  // is the line length, so that check has to come first.
  const std::string over(8193, '0');
  // The row with a NUL gives its length, 8, because a plain literal would stop at the zero byte.
  // The 2050 digits make 1025 bytes, one over the report limit, yet stay below the line limit. The
  // 23-digit time must be refused as too late, not wrapped into range.
  const Case cases[] = {
      {"0 00 03\nabc 00\n", "s.txt:2: ", "not a time"},
      {"-5 00\n", "s.txt:1: ", "not a time"},
      {"12\n", "s.txt:1: ", "no report after the time"},
      {"5 00 # just a comment after\n7   # no bytes\n", "s.txt:2: ", "no report"},
      {"0 0\n", "s.txt:1: ", "odd number of hex digits"},
      {"0 00 0G\n", "s.txt:1: ", "not hex bytes"},
      {"0 00 03 xx\n", "s.txt:1: ", "not hex bytes"},
      {"100 00\n50 00\n", "s.txt:2: ", "comes before the previous line's 100 ms"},
      {"2000000001 00\n", "s.txt:1: ", "is past"},
      {"99999999999999999999999 00\n", "s.txt:1: ", "is past"},
      {"0 00 \x01 03\n", "s.txt:1: ", "unexpected character 0x01"},
      {std::string("0 00\0 03\n", 8), "s.txt:1: ", "unexpected character 0x00"},
      {"0 \xC3\xA9\n", "s.txt:1: ", "unexpected character 0xC3"},
      {"0 replug\n", "s.txt:1: ", "replug without an unplug"},
      {"0 unplug\n5 unplug\n", "s.txt:2: ", "unplugged already"},
      {"0 unplug 00\n", "s.txt:1: ", "not hex bytes"},
      {"0 " + over + "\n", "s.txt:1: ", "line longer than 8192"},
      {"0 " + std::string(2050, 'A') + "\n", "s.txt:1: ", "report longer than 1024 bytes"},
  };
  for (const auto& c : cases) {
    // Cuts the trace to 60 characters, as two of the cases run to thousands.
    SCOPED_TRACE(c.text.substr(0, 60));
    try {
      parseReportScript(c.text, "s.txt");
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // check.
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
}

TEST(ReportScript, HoldsTheLongestReportAndRefusesOneByteMore) {
  const std::string longest = "0 " + std::string(2 * ReportScriptLimits::kMaxReportBytes, 'a') + "\n";
  EXPECT_EQ(parseReportScript(longest, "s").lines.at(0).report.size(), ReportScriptLimits::kMaxReportBytes);
  // This text has no line end, so the last line must parse without one.
  EXPECT_EQ(parseReportScript(std::to_string(ReportScriptLimits::kMaxTimeMs) + " 00", "s").lines.at(0).timeMs,
            ReportScriptLimits::kMaxTimeMs);
  // Blank lines are valid on their own, which leaves the file size as the reason for refusal.
  EXPECT_THROW(parseReportScript(std::string(ReportScriptLimits::kMaxFileBytes + 1, '\n'), "s"),
               std::invalid_argument);
}

TEST(ReportScript, LoadsFilesAndNamesThemInErrors) {
  const std::string path = ::testing::TempDir() + "report_script_test.txt";
  {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(path) << "0 00 03 00 00 01 01 03 20\n5 00 03 zz\n";
  }
  try {
    loadReportScript(path);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path + ":2: ", 0), 0u) << e.what();
  }
  {
    // Opening for output empties the file first, so the bad second line is gone.
    std::ofstream(path) << "0 00 03 00 00 01 01 03 20\n";
  }
  EXPECT_EQ(loadReportScript(path).lines.size(), 1u);
  std::remove(path.c_str());
  try {
    loadReportScript(path);
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::invalid_argument& e) {
    // Compares the whole message: a file that can't be read has no line number to report.
    EXPECT_EQ(std::string(e.what()), path + ": cannot be read");
  }
}

}  // namespace
}  // namespace kvo::sim
