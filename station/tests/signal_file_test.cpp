/*
 * Checks the path of a recorded chromatogram from CSV text to timed playback. Text is parsed into
 * a table of minutes and named columns, the columns are matched to a method's signal names, and a
 * replay hands out the rows as run time passes. Most tests feed text through two small helpers,
 * one returning the table and one turning a refusal into its message, so malformed input can be
 * checked as plain strings. The replay keeps its position between calls, so the steps of its test
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "kvo/station/signal_file.h"

namespace kvo::station {
namespace {

// Parses from memory under the fixed name "sig.csv", which is why the expected messages begin with
// that name.
SignalTable readSignalText(const std::string& text, const SignalFileLimits& limits = {}) {
    std::istringstream in(text);
    return readSignalTable(in, "sig.csv", limits);
}

// The message of a refused file, or "accepted".
std::string signalFileError(const std::string& text, const SignalFileLimits& limits = {}) {
    // Only SignalFileError becomes text; an exception of another type escapes and fails the
    // calling test.
    try {
        readSignalText(text, limits);
    } catch (const SignalFileError& error) {
        return error.what();
    }
    return "accepted";
}

TEST(SignalFile, ReadsAChromatogramAsTheStationWritesIt) {
    // Header names with units, a quoted name protected against formulas, CR LF
    // line ends, a lost sample as an empty cell and a trailing blank line.
    const SignalTable table = readSignalText(
        "time_min,Detector A [mV],\"'-Ref [mAU]\"\r\n"
        "0,1.5,-2\r\n"
        "0.001,,3e2\r\n"
        "0.002,4,5\r\n"
        "\r\n");
    ASSERT_EQ(table.columns.size(), 2u);
    EXPECT_EQ(table.columns[0].name, "Detector A");
    EXPECT_EQ(table.columns[0].unit, "mV");
    // The apostrophe that guards the leading minus is dropped along with the quotes and the unit,
    // so "'-Ref [mAU]" yields the name -Ref.
    EXPECT_EQ(table.columns[1].name, "-Ref");
    EXPECT_EQ(table.columns[1].unit, "mAU");
    EXPECT_EQ(table.minutes, (std::vector<double>{0.0, 0.001, 0.002}));
    ASSERT_EQ(table.columns[0].values.size(), 3u);
    EXPECT_EQ(table.columns[0].values[0], 1.5);
    // A lost sample is kept as NaN so that the values stay in step with the minutes. NaN never
    // equals itself, so this column is checked value by value, not as a whole vector like the next
    // one.
    EXPECT_TRUE(std::isnan(table.columns[0].values[1]));
    EXPECT_EQ(table.columns[0].missing, 1u);
    EXPECT_EQ(table.columns[1].values, (std::vector<double>{-2.0, 300.0, 5.0}));
    EXPECT_EQ(table.columns[1].missing, 0u);
}

TEST(SignalFile, RefusesMalformedInputWithItsLineNumber) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // a part of the message
    };
    const Case cases[] = {
        {"empty file", "", "sig.csv:1: the file is empty"},
        {"header only", "time_min,A\n", "sig.csv:1: the file holds no samples"},
        {"no time column", "t,A\n0,1\n", "sig.csv:1: the first column is \"t\""},
        {"no signal column", "time_min\n0\n", "sig.csv:1: no signal column"},
        {"unnamed column", "time_min,A,\n0,1,2\n", "sig.csv:1: column 3 has no name"},
        {"twice the same name", "time_min,A [mV],A [V]\n0,1,2\n", "two columns are named A"},
        {"time goes back", "time_min,A\n0,1\n0.2,1\n0.1,1\n", "sig.csv:4: the time 0.1 does not follow"},
        {"time repeats", "time_min,A\n0,1\n0,2\n", "sig.csv:3: the time 0 does not follow"},
        {"negative time", "time_min,A\n-0.5,1\n", "sig.csv:2: the time -0.5 lies before the run start"},
        {"time no number", "time_min,A\n0,1\nabc,1\n", "sig.csv:3: the time \"abc\" is no number"},
        {"value no number", "time_min,A\n0,1\n1,1x\n", "sig.csv:3: the value \"1x\" of A is no number"},
        {"value not finite", "time_min,A\n0,inf\n", "sig.csv:2: the value \"inf\" of A"},
        {"comma decimal", "time_min,A\n0,\"1,5\"\n", "sig.csv:2: the value \"1,5\" of A"},
        {"too few fields", "time_min,A,B\n0,1,2\n1,2\n", "sig.csv:3: 2 fields where the header has 3"},
        {"too many fields", "time_min,A\n0,1,2\n", "sig.csv:2: more than 2 columns"},
        {"unclosed quote", "time_min,\"A\n0,1\n", "sig.csv:1: a quoted field is not closed"},
        {"text after quote", "time_min,\"A\"x\n0,1\n", "sig.csv:1: text after a quoted field"},
        {"blank line inside", "time_min,A\n0,1\n\n1,2\n", "sig.csv:3: an empty line inside the table"},
    };
    for (const Case& c : cases) {
        const std::string error = signalFileError(c.text);
        // Looks for a part of the message, so wording after the expected piece may change freely.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(SignalFile, BoundsLinesColumnsAndCells) {
    SignalFileLimits limits;
    // The header has 10 characters and passes; the second line has 18 and is refused.
    limits.maxLineBytes = 16;
    EXPECT_NE(signalFileError("time_min,A\n0,1234567890123456\n", limits).find("sig.csv:2: the line is longer than 16"),
              std::string::npos);
    limits = {};
    // The limit counts signal columns only; with the time column added, the message speaks of 3.
    limits.maxColumns = 2;
    EXPECT_NE(signalFileError("time_min,A,B,C\n0,1,2,3\n", limits).find("sig.csv:1: more than 3 columns"),
              std::string::npos);
    limits = {};
    limits.maxCells = 6;  // three rows of two columns
    EXPECT_EQ(signalFileError("time_min,A\n0,1\n1,1\n2,1\n", limits), "accepted");
    EXPECT_NE(signalFileError("time_min,A\n0,1\n1,1\n2,1\n3,1\n", limits).find("sig.csv:5: more than 3 rows"),
              std::string::npos);
    EXPECT_NE(signalFileError("x").find("sig.csv:1:"), std::string::npos);
    EXPECT_THROW(readSignalFile("/nonexistent/sig.csv"), SignalFileError);
}

TEST(SignalFile, ColumnsGoUnderThePositionOfTheirNameInTheMethod) {
    const SignalTable table = readSignalText("time_min,Detector A [mV],Detector B [mV],UV\n0,1,2,3\n");
    // No names in the method: every column under its own position.
    const auto all = signalInputsFor(table, {}, "sig.csv");
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].column, i);
        EXPECT_EQ(all[i].id, static_cast<long>(i));
    }
    // Named by the method, in its order, with or without the unit.
    const auto named = signalInputsFor(table, {"UV", "Detector A [mV]"}, "sig.csv");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].column, 2u);
    EXPECT_EQ(named[0].id, 0);
    EXPECT_EQ(named[1].column, 0u);
    EXPECT_EQ(named[1].id, 1);
    try {
        // Names must match in case too, so "detector a" does not find Detector A.
        signalInputsFor(table, {"UV", "detector a"}, "sig.csv");
        ADD_FAILURE() << "a signal of the method that no column holds was taken";
    } catch (const SignalFileError& error) {
        EXPECT_STREQ(error.what(), "the method's signal \"detector a\" is no column of sig.csv (its columns: "
                                   "Detector A, Detector B, UV)");
    }
}

TEST(SignalReplay, HandsOutEachRowOnceWhenItsTimeHasCome) {
    const SignalTable table = readSignalText("time_min,A,B\n0,1,10\n0.5,,11\n1,3,12\n1.5,4,\n2,5,14\n");
    SignalReplay replay(table);
    EXPECT_DOUBLE_EQ(replay.endMinutes(), 2.0);
    // Ranges are half-open: first 0 and last 1 mean row 0 alone, already due at its own time of 0.
    auto range = replay.due(0.0);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.last, 1u);
    EXPECT_TRUE(replay.due(0.4).empty());
    // The next row lies at 0.5, so 0.5 - 0.4 leaves 0.1 minutes to wait.
    EXPECT_DOUBLE_EQ(replay.untilNext(0.4), 0.1);
    // Rows 1 to 3, at 0.5, 1 and 1.5, are due by 1.6; row 4 at 2 is not.
    range = replay.due(1.6);  // a late pass takes every row that fell due, in order
    EXPECT_EQ(range.first, 1u);
    EXPECT_EQ(range.last, 4u);
    // Column A's runs skip its lost sample at row 1; B's are whole.
    std::vector<std::vector<double>> runs;
    replay.forEachRun(0, range, [&](const double* v, std::size_t n) { runs.emplace_back(v, v + n); });
    EXPECT_EQ(runs, (std::vector<std::vector<double>>{{3, 4}}));
    runs.clear();
    // B has no value at row 3, so its run stops after 11 and 12.
    replay.forEachRun(1, range, [&](const double* v, std::size_t n) { runs.emplace_back(v, v + n); });
    EXPECT_EQ(runs, (std::vector<std::vector<double>>{{11, 12}}));
    EXPECT_FALSE(replay.finished());
    range = replay.due(2.0);
    EXPECT_EQ(range.first, 4u);
    EXPECT_EQ(range.last, 5u);
    EXPECT_TRUE(replay.finished());
    EXPECT_EQ(replay.rowsGiven(), 5u);
    // A negative wait means that no row is left, so a caller must check for it before sleeping.
    EXPECT_LT(replay.untilNext(3.0), 0.0);
    EXPECT_TRUE(replay.due(10.0).empty());
}

}  // namespace
}  // namespace kvo::station
