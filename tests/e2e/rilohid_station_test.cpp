// The RiloHID module driven end to end: `station run rilohid` in this process
// with the bundled box (a virtual USB HID device) playing the report scripts
// of tests/fixtures/rilohid, in demo mode and with scripts it refuses; `station
// show|report rilohid` as the program. No address is bound.
//
// The expected edges are worked out here from the scripts by the box's rules,
// apart from the module: input 3 from the analog value with the 800/600 mV
// hysteresis on the previous raw level, 40 ms debounce on the box's counter
// (a gap of more than 100 ms forgets the history), the first report recording
// levels only.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "in_process_station.h"
#include "run_files.h"
#include "show_support.h"

namespace kvo::e2e {
namespace {

const std::string kRiloModule = KVO_RILOHID_MODULE;
const fs::path kRiloFixtures = fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "rilohid";

struct ScriptReport {
    double ms = 0.0;  // from the box's start
    std::vector<std::uint8_t> bytes;
};

// The reports of a script (unplug and replug lines leave a gap in them).
std::vector<ScriptReport> readScript(const fs::path& path) {
    std::vector<ScriptReport> reports;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ScriptReport r;
        fields >> r.ms;
        std::string byte;
        while (fields >> byte) {
            if (byte == "unplug" || byte == "replug") break;
            r.bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        }
        if (!r.bytes.empty()) reports.push_back(std::move(r));
    }
    return reports;
}

struct ExpectedEdge {
    double ms;  // the report that passes it, from the box's start
    long input;
    long level;
};

// What the station must hear of `reports` by the box's rules.
std::vector<ExpectedEdge> edgesByTheRules(const std::vector<ScriptReport>& reports) {
    constexpr double kUp = 800.0, kDown = 600.0, kFilter = 40.0, kGap = 100.0;
    struct Filter {
        bool init = false;
        long last = 0, out = 0;
        double changed = 0.0;
    } filters[3];
    long raw = 7, filtered = 7, lastCounter = 0;
    double base = 0.0;
    bool seen = false;
    std::vector<ExpectedEdge> edges;
    for (const ScriptReport& r : reports) {
        const auto& b = r.bytes;
        if (b.size() < 9 || b[0] != 0 || b[1] != 3) continue;
        const long counter = b[2] << 8 | b[3];
        const double mv = b[6] << 8 | b[7];
        const bool in3 = mv >= kUp || ((raw & 4) && mv >= kDown);
        raw = (b[4] ? 1 : 0) | (b[5] ? 2 : 0) | (in3 ? 4 : 0);
        double delta = counter - lastCounter;
        if (delta < 0) delta += 65536.0;
        if (delta > kGap) {
            for (Filter& f : filters) f.init = false;
            base = r.ms;
            delta = 0.0;
        }
        const double time = base + delta;
        long now = 0;
        for (int i = 0; i < 3; ++i) {
            Filter& f = filters[i];
            const long bit = raw >> i & 1;
            if (!f.init) {
                f = {true, bit, bit, time};
            } else {
                if (bit != f.last) f.changed = time;
                f.last = bit;
                if (time - f.changed >= kFilter) f.out = bit;
            }
            now |= f.out << i;
        }
        const long changed = seen ? now ^ filtered : 0;
        seen = true;
        for (int i = 0; i < 3; ++i)
            if (changed >> i & 1) edges.push_back({r.ms, i + 1, now >> i & 1});
        base = time;
        filtered = now;
        lastCounter = counter;
    }
    return edges;
}

// The script's analog value at `ms` of the box (the last report before it).
std::optional<double> voltageAt(const std::vector<ScriptReport>& reports, double ms) {
    std::optional<double> value;
    for (const ScriptReport& r : reports) {
        if (r.ms > ms) break;
        value = r.bytes[6] << 8 | r.bytes[7];
    }
    return value;
}

// A script for the box made from a fixture: its lines (without the unplug
// and replug lines when `keepUnplug` is false: the box then stays plugged in
// but sends nothing meanwhile), `extra` lines put in at their times, and the
// last report repeated every 10 ms for `tailMs` more, its counter going on,
// so that the box does not fall silent before the run ends.
std::string scriptFrom(const fs::path& fixture, bool keepUnplug, const std::multimap<unsigned, std::string>& extra,
                       unsigned tailMs) {
    std::ifstream in(fixture);
    std::string text, line, last;
    unsigned lastMs = 0;
    auto extraUpTo = extra.begin();
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const unsigned ms = static_cast<unsigned>(std::stoul(line));
        for (; extraUpTo != extra.end() && extraUpTo->first <= ms; ++extraUpTo)
            text += std::to_string(extraUpTo->first) + " " + extraUpTo->second + "\n";
        const bool plugLine = line.find("plug") != std::string::npos;
        if (plugLine && !keepUnplug) continue;
        text += line + "\n";
        if (!plugLine) last = line, lastMs = ms;
    }
    std::istringstream fields(last);
    unsigned ms = 0;
    fields >> ms;
    std::vector<unsigned> bytes;
    for (std::string b; fields >> b;) bytes.push_back(static_cast<unsigned>(std::stoul(b, nullptr, 16)));
    for (unsigned t = lastMs + 10; t <= lastMs + tailMs; t += 10) {
        const unsigned counter = ((bytes[2] << 8 | bytes[3]) + (t - lastMs)) & 0xFFFF;
        bytes[2] = counter >> 8, bytes[3] = counter & 0xFF;
        char hex[4];
        text += std::to_string(t);
        for (unsigned b : bytes) std::snprintf(hex, sizeof hex, " %02X", b), text += hex;
        text += "\n";
    }
    return text;
}

class RiloHIDRunTest : public StationRunTest {
protected:
    RiloHIDRunTest() : StationRunTest("rilohid", kRiloModule, "signals.csv") {}
    std::string log() const { return readFile(m_out / "events.log"); }
    int runScript(const char* script, const char* seconds) {
        return runText(scriptFrom(kRiloFixtures / script, true, {}, kTailMs), seconds);
    }
    int runText(const std::string& text, const char* seconds) {
        const fs::path file = m_folder / ("reports-" + std::to_string(++m_scripts) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        return runInProcess({"--sim", "--reports", file.string(), "--seconds", seconds});
    }
    // Longer than the run can last past the fixtures' ends.
    static constexpr unsigned kTailMs = 20000;
    int m_scripts = 0;
};

// Every edge the rules find in the script reaches events.csv, in order and
// at its place in time; signals.csv samples the analog value the box sent
// about every 100 ms, in its first column of four.
TEST_F(RiloHIDRunTest, TheScriptsEdgesAndVoltagesReachTheFiles) {
    ASSERT_EQ(runScript("edges.txt", "12"), 0) << m_stderr << log();
    const auto reports = readScript(kRiloFixtures / "edges.txt");
    const std::vector<ExpectedEdge> expected = edgesByTheRules(reports);
    ASSERT_EQ(expected.size(), 5u);  // the bounce gives one edge, the wander inside the band none

    const Csv events = readCsv(m_out / "events.csv");
    EXPECT_EQ(events.header, (std::vector<std::string>{"time_min", "input", "level"}));
    ASSERT_EQ(events.rows.size(), expected.size()) << readFile(m_out / "events.csv");
    // The run's time of the box's start: where the first edge puts it.
    const double offset = events.rows[0][0] * 60000.0 - expected[0].ms;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events.rows[i][1], expected[i].input) << i;
        EXPECT_EQ(events.rows[i][2], expected[i].level) << i;
        EXPECT_NEAR(events.rows[i][0] * 60000.0 - offset, expected[i].ms, 60.0) << i;
    }

    const Csv signals = readCsv(m_out / "signals.csv");
    // The module's other signals never carry a sample: their columns are left out.
    EXPECT_EQ(signals.header, (std::vector<std::string>{"time_min", "Input3 Voltage Input Signal [mV]"}));
    ASSERT_GE(signals.rows.size(), 90u);
    ASSERT_LE(signals.rows.size(), 125u);
    double previous = -1.0;
    std::size_t placed = 0, gaps = 0;
    for (const auto& row : signals.rows) {
        ASSERT_EQ(row.size(), 2u);
        EXPECT_GT(row[0], previous);
        previous = row[0];
        // A poll that found no report since the last one (a loaded machine
        // can hold the reading thread back) leaves its place empty.
        if (std::isnan(row[1])) {
            ++gaps;
            continue;
        }
        // The poll samples the last report: one the box sent up to a poll
        // period (and the reading's delay) before.
        const double boxMs = row[0] * 60000.0 - offset;
        bool found = false;
        for (double back = -30.0; back <= 250.0 && !found; back += 10.0) {
            const auto value = voltageAt(reports, boxMs - back);
            found = value && *value == row[1];
        }
        if (found) ++placed;
        else ADD_FAILURE() << row[1] << " mV at " << boxMs << " ms of the box";
    }
    EXPECT_EQ(placed + gaps, signals.rows.size());
    EXPECT_LE(gaps, signals.rows.size() / 20) << "a sample was held back by more than a poll period too often";
}

// The box goes away for 1.5 s (within the pipe's 8 s) - unplugged, or
// plugged in but silent - and comes back with input 1 on; after it, reports
// of the wrong length or id come (taken, their counter far ahead and input 3
// low would give an edge at once). They come a second after the replug: the
// pipe retries an unplugged box every 500 ms, so it may open the box again
// up to half a second after the replug, and what the box sends before that
// reaches nobody. The loss and the return are in
// events.log, the reports left out are told once, the run ends with exit
// code 3; the signal has no voltage while the box is away, and after the gap
// the new level is taken at once.
TEST_F(RiloHIDRunTest, ABoxAwayOrSilentIsToldAndLeavesAGap) {
    std::multimap<unsigned, std::string> bad;
    std::ifstream fixture(fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "nerio" / "wrong_length_reports.txt");
    for (std::string line; std::getline(fixture, line);)
        if (!line.empty() && line[0] != '#') bad.emplace(8500, line);
    ASSERT_EQ(bad.size(), 4u);
    for (const bool unplugged : {true, false}) {
        SCOPED_TRACE(unplugged ? "unplugged" : "silent");
        EXPECT_EQ(runText(scriptFrom(kRiloFixtures / "unplug.txt", unplugged, bad, kTailMs), "9"), 3)
            << m_stderr << log();
        const auto [gone, back, dropped] = readBoxWarnings(m_out / "events.log");
        ASSERT_EQ(gone.size(), 1u) << log();
        ASSERT_EQ(back.size(), 1u) << log();
        EXPECT_NE(gone[0].text.find("(SN RHD00001) is gone"), std::string::npos) << gone[0].text;
        // From the last report before the gap to the first after it: 1.6 s
        // of the box, less the read that finds it gone (a silent box: 0.5 s
        // of silence).
        EXPECT_NEAR(back[0].minutes - gone[0].minutes, (unplugged ? 1.6 : 1.1) / 60.0, 0.6 / 60.0);
        ASSERT_EQ(dropped.size(), 1u) << log();
        EXPECT_NE(dropped[0].text.find("Input report dropped: 7 bytes"), std::string::npos) << dropped[0].text;

        const Csv events = readCsv(m_out / "events.csv");
        ASSERT_EQ(events.rows.size(), 1u) << readFile(m_out / "events.csv");
        EXPECT_EQ(events.rows[0][1], 1);
        EXPECT_EQ(events.rows[0][2], 1);
        EXPECT_GE(events.rows[0][0], back[0].minutes - 0.3 / 60.0) << "taken with the first report after the gap";

        // No voltage while the box is away: the polls between the loss and
        // the return have empty places; the ones around them have the box's.
        const Csv signals = readCsv(m_out / "signals.csv");
        std::size_t inGap = 0, around = 0;
        for (const auto& row : signals.rows) {
            if (row[0] > gone[0].minutes + 0.15 / 60.0 && row[0] < back[0].minutes - 0.15 / 60.0) {
                ++inGap;
                EXPECT_TRUE(std::isnan(row[1])) << row[1] << " mV at " << row[0] * 60.0 << " s, the box away";
            } else if (row[0] < gone[0].minutes - 0.3 / 60.0 || row[0] > back[0].minutes + 0.3 / 60.0) {
                around += std::isnan(row[1]) ? 0 : 1;
            }
        }
        EXPECT_GE(inGap, 5u) << "a poll every 100 ms while the box is told gone";
        EXPECT_GE(around, 30u);
    }
}

// A box unplugged for good: the summary counts the time without it from
// when it went, not from the pipe's giving up on it 8 s later.
TEST_F(RiloHIDRunTest, ABoxLostForGoodIsCountedFromWhenItWent) {
    std::ifstream fixture(kRiloFixtures / "unplug.txt");
    std::string text;
    for (std::string line; std::getline(fixture, line);) {
        if (line.find("replug") != std::string::npos) break;
        text += line + "\n";
    }
    EXPECT_EQ(runText(text, "16"), 3) << m_stderr << log();
    const auto [gone, back, dropped] = readBoxWarnings(m_out / "events.log");
    ASSERT_EQ(gone.size(), 1u) << log();
    EXPECT_TRUE(back.empty()) << log();
    const std::vector<LogLine> lines = readEventsLog(m_out / "events.log");
    const LogLine* end = nullptr;
    const LogLine* notBack = nullptr;
    for (const LogLine& line : lines) {
        if (line.text.rfind("run end", 0) == 0) end = &line;
        if (line.text.find(" s before the end; not back)") != std::string::npos) notBack = &line;
    }
    ASSERT_NE(end, nullptr) << log();
    ASSERT_NE(notBack, nullptr) << log();
    const std::size_t open = notBack->text.rfind('(');
    const double before = std::stod(notBack->text.substr(open + 1));
    EXPECT_NEAR(before, (end->minutes - gone[0].minutes) * 60.0, 0.5) << notBack->text;
}

TEST_F(RiloHIDRunTest, DemoModeRecordsNothingAndSaysSo) {
    ASSERT_EQ(runInProcess({"--demo", "--seconds", "2"}), 0) << m_stderr;
    EXPECT_TRUE(readCsv(m_out / "signals.csv").rows.empty());
    EXPECT_TRUE(readCsv(m_out / "events.csv").rows.empty());
    EXPECT_NE(log().find("sends no data in demo mode"), std::string::npos) << log();
}

TEST_F(RiloHIDRunTest, ReportScriptsAreTheBundledBoxsAlone) {
    const fs::path bad = m_folder / "bad.txt";
    std::ofstream(bad) << "0 00 03 00 00 00 01 00 64 00\n10 00 0G\n";
    EXPECT_EQ(runInProcess({"--sim", "--reports", bad.string(), "--seconds", "1"}), 1);
    EXPECT_NE(m_stderr.find(bad.string() + ":2:"), std::string::npos) << m_stderr;
    EXPECT_EQ(runInProcess({"--demo", "--reports", bad.string()}), 2);
    EXPECT_NE(m_stderr.find("--reports goes with --sim"), std::string::npos) << m_stderr;
    EXPECT_EQ(runInProcess({"--tcp", "127.0.19.1"}), 2);
}

class ShowRiloHID : public StationCommandTest {
protected:
    ShowRiloHID() : StationCommandTest("rilohid", KVO_RILOHID_MODULE) {}
};

TEST_F(ShowRiloHID, EveryWindowComesUpAndIsPhotographed) {
    expectWindowsPhotographed({"monitor", "method", "config", "about"});
}

TEST_F(ShowRiloHID, TheMethodPrints) {
    const fs::path png = file("method.png");
    const ProcessResult r = report({"method", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << "the printed method is blank";
}

}  // namespace
}  // namespace kvo::e2e
