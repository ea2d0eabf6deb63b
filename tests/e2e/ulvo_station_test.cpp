// The Ulvo module driven end to end: `station run ulvo` in this process
// against the Ulvo simulator over TCP (127.0.5.10-19) and in demo mode,
// `station show|report ulvo` as the program with the bundled simulator, and
// `station discover ulvo` as the program searching from 127.0.5.31-33 for
// XPort responders on 127.0.5.21-23. The addresses 127.0.5.10-39 belong to
// these tests.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/discovery.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/sim/ulvo_model.h"
#include "kvo/station/commands.h"
#include "kvo/user/rtf.h"
#include "module_objects.h"
#include "process.h"
#include "run_files.h"
#include "show_support.h"

namespace kvo::e2e {
namespace {

using kvo::sim::UlvoModel;

const std::string kUlvoModule = KVO_ULVO_MODULE;
constexpr std::uint16_t kUlvoPort = 10001;
const fs::path kUlvoExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "ulvo";
// The default method's wavelength (nm) and rate (Hz).
constexpr double kUlvoBaseNm = 254.0;
constexpr double kUlvoRate = 10.0;

// The first child called `name` anywhere below `node`.
CKeyNode* findUlvoNode(CKeyNode* node, const wchar_t* name) {
    if (!node) return nullptr;
    if (CKeyNode* child = node->FindChild(name)) return child;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (CKeyNode* found = findUlvoNode(node->GetChild(i), name)) return found;
    return nullptr;
}

// The module's default method with a wavelength program: the base
// wavelength from the start, 280 nm from 0.03 min (1.8 s) on.
void writeUlvoProgramMethod(const fs::path& file) {
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(kUlvoModule, "ulvo", methods, config);
    CKeyNode* table = findUlvoNode(&methods, L"WLTTable");
    ASSERT_NE(table, nullptr);
    table->SetValue(L"MethodTabRows", 2L);
    const struct {
        const wchar_t* step;
        double minutes, nm;
    } rows[] = {{L"MethodTabStep0", 0.0, kUlvoBaseNm}, {L"MethodTabStep1", 0.03, 280.0}};
    for (const auto& row : rows) {
        CKeyNode* step = table->FindChild(row.step);
        ASSERT_NE(step, nullptr);
        step->SetValue(L"MethodWLItemTime", row.minutes);
        step->SetValue(L"MethodWLItemWL", row.nm);
    }
    kvo::base::saveKeyTreeFile(file, methods);
}

class UlvoRunTest : public InProcessStationTest {
protected:
    void startSimulator(const std::string& address) {
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<UlvoModel>(), address, kUlvoPort);
    }

    template <class Fn>
    void withUlvo(Fn fn) {
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { fn(static_cast<UlvoModel&>(m)); });
    }

    // `station run ulvo` in this process into a fresh folder of its own.
    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        args.insert(args.begin(), {"run", "ulvo", "--module", kUlvoModule, "--quiet", "--out", m_out.string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stderr = e.str();
        return code;
    }

    // The number of the instrument's point that the first row holds: rows
    // that are readings are the instrument's consecutive points k, k+1, ...
    // (in mAU: the module shows the AU float on the wire with its point moved
    // three places, which reads back to that float), a NaN row is
    // a point the run lost at its place. -1 when there is no such k.
    static long firstUlvoPoint(const Csv& chromatogram, const std::function<double(long)>& nmOfRow) {
        for (long k = 0; k < 400; ++k) {
            bool all = true;
            for (std::size_t i = 0; i < chromatogram.rows.size() && all; ++i) {
                const double v = chromatogram.rows[i][1];
                const long point = k + static_cast<long>(i);
                all = std::isnan(v) ||
                      static_cast<float>(v / 1000.0) == kvo::sim::ulvo::pointValue(nmOfRow(point), point / kUlvoRate);
            }
            if (all) return k;
        }
        return -1;
    }

    std::unique_ptr<kvo::sim::TcpEndpoint> m_sim;
    fs::path m_out;
    int m_runs = 0;
    std::string m_stderr;
};

TEST_F(UlvoRunTest, TheRunHoldsExactlyTheReadingsTheInstrumentSent) {
    startSimulator("127.0.5.10");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.5.10", "--seconds", "3"}), 0) << m_stderr;

    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_EQ(chromatogram.header.size(), 2u);
    // A place every period from the run's start, the last one a period before its end.
    ASSERT_EQ(chromatogram.rows.size(), 30u) << readFile(m_out / "events.log");
    for (std::size_t i = 1; i < chromatogram.rows.size(); ++i)
        ASSERT_NEAR((chromatogram.rows[i][0] - chromatogram.rows[i - 1][0]) * 60.0, 1.0 / kUlvoRate,
                    60.0 * kTimeResolutionMinutes)
            << i;
    for (const auto& row : chromatogram.rows) ASSERT_FALSE(std::isnan(row[1])) << "a loss in a clean run";
    EXPECT_GE(firstUlvoPoint(chromatogram, [](long) { return kUlvoBaseNm; }), 0)
        << "the rows are not the instrument's consecutive readings (first " << chromatogram.rows[0][1] << ")";

    // The wavelength signal: the method's wavelength, sampled through the run.
    const Csv signals = readCsv(m_out / "signals.csv");
    ASSERT_GE(signals.rows.size(), 10u) << readFile(m_out / "signals.csv");
    for (const auto& row : signals.rows) {
        EXPECT_GE(row[0], 0.0);
        EXPECT_LT(row[0] * 60.0, 3.0 - 1e-6) << "a signal sample at or past the run's end";
        EXPECT_EQ(row[1], kUlvoBaseNm);
    }
    // The two files join on their times: each sample of the signal within
    // the data's span is at the time of one of its rows, once.
    std::set<double> rowTimes;
    for (const auto& row : chromatogram.rows) rowTimes.insert(row[0]);
    std::set<double> sampled;
    for (const auto& row : signals.rows) {
        if (row[0] > chromatogram.rows.back()[0]) continue;
        EXPECT_EQ(rowTimes.count(row[0]), 1u) << "a signal sample at " << row[0] << " min, between the data's rows";
        EXPECT_TRUE(sampled.insert(row[0]).second) << "two signal samples at " << row[0] << " min";
    }
    EXPECT_GE(sampled.size(), 10u);
    EXPECT_EQ(readFile(m_out / "events.log").find("assertion"), std::string::npos) << readFile(m_out / "events.log");
}

// The program's step reaches the instrument during the run, the readings
// follow it, and the signal shows when: the base wavelength before 0.03 min,
// 280 nm some polls after it.
TEST_F(UlvoRunTest, TheWavelengthProgramReachesTheInstrumentAndTheSignalFollowsIt) {
    const fs::path method = m_folder / "program.json";
    writeUlvoProgramMethod(method);
    startSimulator("127.0.5.11");
    std::atomic<bool> running{true}, reached{false};
    std::thread watch([&] {
        while (running.load() && !reached.load()) {
            withUlvo([&](UlvoModel& m) { reached = reached.load() || m.wavelength() == 280; });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int code = runInProcess({"--tcp", "127.0.5.11", "--method", method.string(), "--seconds", "4"});
    running = false;
    watch.join();
    ASSERT_EQ(code, 0) << m_stderr;
    EXPECT_TRUE(reached.load()) << "the instrument never went to 280 nm";

    const Csv signals = readCsv(m_out / "signals.csv");
    double firstAt280 = -1.0;
    for (const auto& row : signals.rows) {
        if (row[1] == 280.0 && firstAt280 < 0.0) firstAt280 = row[0];
        if (row[0] < 0.03) {
            EXPECT_EQ(row[1], kUlvoBaseNm) << "at " << row[0] << " min";
        }
        if (firstAt280 >= 0.0) {
            EXPECT_EQ(row[1], 280.0) << "back at " << row[0] << " min";
        }
    }
    ASSERT_GE(firstAt280, 0.03) << readFile(m_out / "signals.csv");
    EXPECT_LT(firstAt280, 0.03 + 1.5 / 60.0) << "the step came late";

    // The last readings are the instrument's points at 280 nm.
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 35u);
    Csv tail;
    tail.rows.assign(chromatogram.rows.end() - 10, chromatogram.rows.end());
    EXPECT_GE(firstUlvoPoint(tail, [](long) { return 280.0; }), 0) << "the readings did not follow the program";
}

// A stored method whose rate or time constant the instrument cannot take is
// refused by the module's check at once, with the value and its limits or
// list, and nothing runs.
TEST_F(UlvoRunTest, AStoredMethodOutOfRangeIsRefusedWithItsMessage) {
    startSimulator("127.0.5.15");
    const struct {
        const wchar_t* key;
        double value;
        const char* message;
    } cases[] = {{L"TimeConst", 70.0, "Time constant is 70 s but should be between 0.02 and 10 s."},
                 {L"MET_DBTREE_dRate", 300.0,
                  "Sample rate is 300 Hz but should be one of 1, 2, 5, 10, 20, 50, 100 Hz."},
                 {L"MET_DBTREE_dRate", 7.0, "Sample rate is 7 Hz but should be one of 1, 2, 5, 10, 20, 50, 100 Hz."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kUlvoModule, "ulvo", methods, config);
        CKeyNode* common = findUlvoNode(&methods, L"WLTTable");
        ASSERT_NE(common, nullptr);
        common = common->GetParent();
        ASSERT_NE(common, nullptr);
        common->SetValue(c.key, c.value);
        const fs::path file = m_folder / "refused.json";
        kvo::base::saveKeyTreeFile(file, methods);
        EXPECT_EQ(runInProcess({"--tcp", "127.0.5.15", "--method", file.string(), "--seconds", "2"}), 1);
        EXPECT_NE(m_stderr.find(c.message), std::string::npos) << m_stderr;
        EXPECT_FALSE(fs::exists(m_out / "chromatogram.csv")) << "a refused method ran";
    }
}

// A reply with a damaged checksum or another sequence number is never taken:
// the exchange fails, the run reports it and goes on, and every row is still
// the instrument's reading at its place or a visible gap.
TEST_F(UlvoRunTest, ADamagedReplyIsNeverTakenAndTheRunResumes) {
    const struct {
        const char* plan;
        const char* address;
    } cases[] = {{"bad-crc,skip=60,times=2", "127.0.5.12"}, {"bad-seq,skip=60,times=2", "127.0.5.13"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        startSimulator(c.address);
        m_sim->faults().set(kvo::sim::parseFaultPlan(c.plan));
        const int code = runInProcess({"--tcp", c.address, "--seconds", "6"});
        const std::vector<LogLine> log = readEventsLog(m_out / "events.log");
        double lost = -1.0, back = -1.0;
        for (const LogLine& line : log) {
            if (line.code == 1044 && lost < 0.0) lost = line.minutes;
            if (line.code == 1046 && back < 0.0) back = line.minutes;
        }
        EXPECT_GE(lost, 0.0) << readFile(m_out / "events.log");
        EXPECT_GT(back, lost) << "the instrument was not heard again";

        const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
        ASSERT_GE(chromatogram.rows.size(), 50u) << "the run did not go on after the fault";
        EXPECT_FALSE(std::isnan(chromatogram.rows.back()[1])) << "no reading after the fault";
        EXPECT_GE(firstUlvoPoint(chromatogram, [](long) { return kUlvoBaseNm; }), 0)
            << "a row is neither the instrument's reading at its place nor a gap";
        // The replies asked again are told; only a sample lost with them
        // makes the run one with gaps.
        const bool gap = std::any_of(chromatogram.rows.begin(), chromatogram.rows.end(),
                                     [](const std::vector<double>& row) { return std::isnan(row[1]); });
        EXPECT_EQ(code, gap ? 3 : 0) << m_stderr << readFile(m_out / "events.log");
        const std::string ending = gap ? "run complete with gaps: " : "run complete without a loss: ";
        const auto end =
            std::find_if(log.begin(), log.end(), [&](const LogLine& l) { return l.text.rfind(ending, 0) == 0; });
        ASSERT_NE(end, log.end()) << readFile(m_out / "events.log");
        EXPECT_NE(end->text.find("missed or damaged and asked again"), std::string::npos) << end->text;
        m_sim.reset();
    }
}

// A method transfer the instrument never answers (every frame from the
// fifteenth on held back, after the instrument was heard and before its
// method's reply) is told as a time-out of the command that got no reply,
// not as a method the instrument refused.
TEST_F(UlvoRunTest, AMethodTransferWithoutReplySaysItTimedOut) {
    startSimulator("127.0.5.16");
    m_sim->faults().set(kvo::sim::parseFaultPlan("delay=600000,skip=14"));
    EXPECT_EQ(runInProcess({"--tcp", "127.0.5.16", "--seconds", "2"}), 1) << m_stderr;
    EXPECT_NE(m_stderr.find("the method of Ulvo was not sent: no reply to command 0x"), std::string::npos)
        << m_stderr;
    EXPECT_EQ(m_stderr.find("refused"), std::string::npos) << m_stderr;
    m_sim.reset();
}

// Demo mode: the module simulates the lamps and the state its monitor shows
// and the wavelength signal, but measures nothing, so a demo run records no
// rows; that is the module's demo, said in events.log, not a failed run.
TEST_F(UlvoRunTest, DemoModeRecordsNoRowsAndSaysWhy) {
    ASSERT_EQ(runInProcess({"--demo", "--seconds", "3"}), 0) << m_stderr;
    EXPECT_TRUE(readCsv(m_out / "chromatogram.csv").rows.empty());
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("the ulvo module sends no data in demo mode"), std::string::npos) << log;
    const Csv signals = readCsv(m_out / "signals.csv");
    ASSERT_GE(signals.rows.size(), 10u);
    EXPECT_EQ(signals.rows.front()[1], kUlvoBaseNm);
}

// Replies damaged in the run's last second: the points the module asks for
// again still reach the run before its end, or the places to the end are a
// gap that is told; the rows are never simply fewer than the run's length.
TEST_F(UlvoRunTest, RepliesLostAtTheRunsEndStillEndTheRowsAtTheEnd) {
    const std::string address = "127.0.5.34";
    constexpr double kRunSeconds = 6.0;
    startSimulator(address);
    const fs::path csv = m_folder / ("run-" + std::to_string(m_runs + 1)) / "chromatogram.csv";
    std::atomic<bool> done{false}, damaged{false};
    std::thread damage([&] {
        // 5 s of rows in the file (which lags by up to half a second).
        kvo::test::waitFor([&] { return done.load() || readCsv(csv).rows.size() >= 50; }, std::chrono::seconds(30));
        if (done.load()) return;
        m_sim->faults().set(kvo::sim::parseFaultPlan("bad-crc,skip=1,times=2"));
        damaged = true;
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "6"});
    done = true;
    damage.join();
    ASSERT_TRUE(damaged.load()) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    EXPECT_GE(static_cast<double>(chromatogram.rows.size()), kRunSeconds * kUlvoRate - 2.0) << log;
    // A gap in the rows is a loss the exit code tells.
    const bool gap = std::any_of(chromatogram.rows.begin(), chromatogram.rows.end(),
                                 [](const std::vector<double>& row) { return std::isnan(row[1]); });
    EXPECT_EQ(code, gap ? 3 : 0) << m_stderr << log;
    EXPECT_GE(firstUlvoPoint(chromatogram, [](long) { return kUlvoBaseNm; }), 0)
        << "a row is neither the instrument's reading at its place nor a gap";
    m_sim.reset();
}

TEST_F(UlvoRunTest, ASerialLine) {
    auto pty = std::make_unique<kvo::sim::PtyEndpoint>(std::make_unique<UlvoModel>());
    const std::string device = pty->slavePath();
    ASSERT_EQ(runInProcess({"--serial", device, "--seconds", "3"}), 0) << m_stderr;
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 25u);
    EXPECT_GE(firstUlvoPoint(chromatogram, [](long) { return kUlvoBaseNm; }), 0);
    EXPECT_NE(readFile(m_out / "events.log").find("run start: ulvo on " + device), std::string::npos)
        << readFile(m_out / "events.log");
}

// The example files: the module's own configuration, and its default method
// with the wavelength program above; a run takes them.
TEST_F(UlvoRunTest, TheExamplesAreTheModulesOwnWithAWavelengthProgram) {
    const fs::path scratch = m_folder / "examples";
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(kUlvoModule, "ulvo", methods, config);
    fs::create_directories(scratch);
    kvo::base::saveKeyTreeFile(scratch / "config.json", config);
    writeUlvoProgramMethod(scratch / "method.json");
    for (const char* name : {"method.json", "config.json"}) {
        if (std::getenv("KVO_WRITE_EXAMPLES")) {
            fs::create_directories(kUlvoExamples);
            fs::copy_file(scratch / name, kUlvoExamples / name, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(readFile(kUlvoExamples / name), readFile(scratch / name))
            << name << " is stale; run this test with KVO_WRITE_EXAMPLES=1 to write it again";
    }
    startSimulator("127.0.5.14");
    EXPECT_EQ(runInProcess({"--tcp", "127.0.5.14", "--method", (kUlvoExamples / "method.json").string(), "--config",
                            (kUlvoExamples / "config.json").string(), "--seconds", "2"}),
              0)
        << m_stderr;
}

// The instrument is switched off in the run and on again 3 s later: it
// comes back numbering its points anew from its power-on, and a poll brings
// two of them at a time. The places it missed are counted in points: its
// first point after the outage lies as far after its last one before as the
// two power-ons and the points' own numbers say, and the rows keep the
// run's length.
TEST_F(UlvoRunTest, AnInstrumentRestartedInTheRunKeepsItsPointsAtTheirTime) {
    const std::string address = "127.0.5.17";
    constexpr double kRunSeconds = 14.0;
    using kvo::sim::Clock;
    const Clock::time_point firstOn = Clock::now();
    startSimulator(address);
    Clock::time_point off{}, secondOn{};
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        // The method went out, the run started after it: 3 s of its points
        // (15 data polls), then off.
        unsigned atMethod = 0;
        auto reads = [&] {
            unsigned n = 0;
            withUlvo([&](UlvoModel& m) {
                const auto& counts = m.commandCounts();
                const auto method = counts.find(kvo::sim::ulvo::kReadItemDetector + 1);
                const auto data = counts.find(kvo::sim::ulvo::kReadData);
                if (method == counts.end() || data == counts.end()) return;
                if (atMethod == 0) atMethod = data->second;
                n = data->second - atMethod;
            });
            return n;
        };
        if (!kvo::test::waitFor([&] { return reads() >= 15; }, std::chrono::seconds(30))) return;
        m_sim.reset();
        off = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        secondOn = Clock::now();
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "14"});
    power.join();
    ASSERT_TRUE(restarted.load()) << "the run never got 3 s of points: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    const auto& rows = chromatogram.rows;

    // The outage: the longest stretch of gap rows.
    std::size_t gapFrom = 0, gapLength = 0;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j < rows.size() && std::isnan(rows[j][1])) ++j;
        if (j - i > gapLength) gapFrom = i, gapLength = j - i;
        i = j + 1;
    }
    constexpr std::size_t kRun = 10;  // rows that name a point
    ASSERT_GE(gapLength, 20u) << log;
    ASSERT_GE(gapFrom, kRun) << log;
    ASSERT_GE(rows.size(), gapFrom + gapLength + kRun) << log;
    // The point a stretch of rows starts with, its number taken modulo the
    // signal's cycle of 100 points; -1 when the rows are no such points.
    auto pointAt = [&](std::size_t row) -> long {
        for (long k = 0; k < 100; ++k) {
            bool all = true;
            for (std::size_t i = 0; i < kRun && all; ++i)
                all = static_cast<float>(rows[row + i][1] / 1000.0) ==
                      kvo::sim::ulvo::pointValue(kUlvoBaseNm, static_cast<double>(k + static_cast<long>(i)) / kUlvoRate);
            if (all) return k;
        }
        return -1;
    };
    const long before = pointAt(gapFrom - kRun);
    const long after = pointAt(gapFrom + gapLength);
    ASSERT_GE(before, 0) << "the rows before the outage are not the first instrument's points";
    ASSERT_GE(after, 0) << "the rows after the outage are not the second instrument's points";
    // The last point before the outage: the one of its cycle nearest to the
    // points the first instrument had measured when it went off. The second
    // instrument's first point after the outage is one of its first 100.
    const double measured = std::chrono::duration<double>(off - firstOn).count() * kUlvoRate;
    const long lastCycle = before + static_cast<long>(kRun) - 1;
    const long last = lastCycle + 100 * std::lround((measured - static_cast<double>(lastCycle)) / 100.0);
    const double apart =
        std::chrono::duration<double>(secondOn - firstOn).count() * kUlvoRate + static_cast<double>(after - last);
    EXPECT_NEAR(static_cast<double>(gapLength + 1), apart, 3.0)
        << "rows between the last point before the outage and the first after it; " << log;
    EXPECT_NEAR(static_cast<double>(rows.size()), kRunSeconds * kUlvoRate, 4.0) << log;
    EXPECT_NE(log.find("numbers its data points anew"), std::string::npos) << log;
}

// The detector is switched off in the run and comes back on its power-on
// state with its lamps dark, the method keeping the lamps as they are: the
// reconnection gives it its method once, with its lamps lit as the run had
// them, and the data come again; the first block's new numbering after that
// write is the restart the write already answered, and owes no second write
// (which would restart the detector's time base once more).
TEST_F(UlvoRunTest, ADetectorRestartedWithItsLampsDarkGetsItsRunBackOnce) {
    const std::string address = "127.0.5.19";
    startSimulator(address);
    std::atomic<bool> restarted{false};
    std::atomic<int> lampAfter{-1};
    std::atomic<unsigned> writesAfter{0}, readsAfter{0};
    auto count = [&](std::uint16_t code) {
        unsigned n = 0;
        withUlvo([&](UlvoModel& m) {
            const auto& counts = m.commandCounts();
            if (const auto c = counts.find(code); c != counts.end()) n = c->second;
        });
        return n;
    };
    constexpr std::uint16_t kDetectorWrite = kvo::sim::ulvo::kReadItemDetector + 1;
    std::thread power([&] {
        // 2 s of the run's points, then off for a second.
        if (!kvo::test::waitFor([&] { return count(kDetectorWrite) > 0 && count(kvo::sim::ulvo::kReadData) >= 10; },
                                std::chrono::seconds(30)))
            return;
        m_sim.reset();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kvo::sim::ulvo::Options dark;
        dark.powerOnLamps = 0;
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<UlvoModel>(dark), address, kUlvoPort);
        restarted = true;
        // The restore, then 4 s of data polls: twice the period at which an
        // owed restore would go again.
        kvo::test::waitFor([&] { return count(kvo::sim::ulvo::kReadData) >= 20; }, std::chrono::seconds(30));
        withUlvo([&](UlvoModel& m) { lampAfter = m.lampCode(0, kvo::sim::Clock::now()); });
        writesAfter = count(kDetectorWrite);
        readsAfter = count(kvo::sim::ulvo::kReadData);
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "14"});
    power.join();
    ASSERT_TRUE(restarted.load()) << "the run never got its points: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_GE(readsAfter.load(), 20u) << log;
    EXPECT_EQ(writesAfter.load(), 1u) << "method writes to the restarted detector; " << log;
    EXPECT_TRUE(lampAfter == kvo::sim::ulvo::kLampOn || lampAfter == kvo::sim::ulvo::kLampInit)
        << "the D2 lamp stayed dark: " << lampAfter << "; " << log;
    EXPECT_NE(log.find("was connected again during the run: its method was sent again"), std::string::npos) << log;
    // Readings again after the outage.
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    std::size_t lastGap = 0;
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i)
        if (std::isnan(chromatogram.rows[i][1])) lastGap = i;
    ASSERT_GT(lastGap, 0u) << "no loss shown: " << log;
    EXPECT_GE(chromatogram.rows.size() - lastGap - 1, 30u) << "readings after the outage; " << log;
}

// An instrument whose numbers jump on every data block by just under what a
// bound per block once allowed (412 at 10 Hz) claims points it never lost:
// the jumps may spend one budget for the whole stream (its time at the
// method's rate, plus 2 s and one block), the rest are restarts, told and
// not filled, so the rows keep the run's length; the run says that the
// numbering started over and ends with the code of a run with losses.
TEST_F(UlvoRunTest, NumbersThatJumpOnEveryBlockDoNotStretchTheRun) {
    startSimulator("127.0.5.18");
    withUlvo([](UlvoModel& m) { m.setOption("sequence-jump", "412"); });
    const int code = runInProcess({"--tcp", "127.0.5.18", "--seconds", "6"});
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    EXPECT_EQ(chromatogram.rows.size(), 60u) << "rows for points the instrument never measured; " << log;
    EXPECT_NE(log.find("numbers its data points anew"), std::string::npos) << log;
    EXPECT_NE(log.find("run complete with gaps: "), std::string::npos) << log;
    EXPECT_NE(log.find("numbering of its data started over"), std::string::npos) << log;
}

// An instrument that takes ten points per period of the rate it reports
// never keeps the method's rate: the run holds its places and no more, and
// the points dropped as beyond the time are told and counted as lost at the
// run's end.
TEST_F(UlvoRunTest, PointsTenTimesTheRateGetTheRunsPlacesAndAreALoss) {
    startSimulator("127.0.5.35");
    withUlvo([](UlvoModel& m) { m.setOption("points-per-period", "10"); });
    const int code = runInProcess({"--tcp", "127.0.5.35", "--seconds", "6"});
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(code, 3) << m_stderr << log;
    EXPECT_EQ(readCsv(m_out / "chromatogram.csv").rows.size(), 60u) << log;
    EXPECT_NE(log.find("data points beyond the time were dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("run complete with gaps: "), std::string::npos) << log;
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowUlvo : public StationCommandTest {
protected:
    ShowUlvo() : StationCommandTest("ulvo", KVO_ULVO_MODULE) {}
};

// An instrument whose serial number holds RTF's own characters.
const std::string kUlvoOddSerial = "U{7}\\";

TEST_F(ShowUlvo, EveryWindowComesUpAndIsPhotographed) {
    expectWindowsPhotographed({"monitor", "method", "config", "info", "log", "scan", "about"});
}

TEST_F(ShowUlvo, TheReportsHoldTheInstrumentsTextsLiterally) {
    expectReportsHoldSerial({"info", "log", "scan"}, kUlvoOddSerial);
    // Each header names the device as "name-model" and its firmware with its
    // date, as the simulator identifies itself.
    for (const char* kind : {"info", "log", "scan"}) {
        const std::wstring text = kvo::user::rtfToText(readFile(file((std::string(kind) + ".rtf").c_str())));
        EXPECT_NE(text.find(L"Ulvo UV-VIS-U200"), std::wstring::npos) << kind;
        EXPECT_NE(text.find(L"1.17 (2016/1/1)"), std::wstring::npos) << kind;
    }
    const fs::path png = file("method.png");
    const ProcessResult r = report({"method", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Png(png).ok());
}

// ---- LAN discovery ----------------------------------------------------------------------------

std::vector<std::string> ulvoWords(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

std::vector<std::string> ulvoLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

ProcessResult discoverUlvo(const char* responder, const char* searchFrom) {
    return runProcess({KVO_STATION_PROGRAM, "discover", "ulvo", "--broadcast", responder},
                      {{"KVO_LOCAL_IPV4", searchFrom}, {"KVO_NET_LOOPBACK_ONLY", "1"}});
}

// The simulator on its instrument port with its XPort answering the
// queries on the same address; `fault` names malformed replies.
std::unique_ptr<kvo::sim::TcpEndpoint> ulvoWithXPort(const std::string& address, const char* fault = "none") {
    auto model = std::make_unique<UlvoModel>();
    model->setOption("serial", "SIM04711");
    model->setOption("discovery", address);
    model->setOption("discovery-fault", fault);
    return std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kUlvoPort);
}

TEST(UlvoDiscover, ListsTheSimulatorsXPortAsTavrasListingDoes) {
    const auto sim = ulvoWithXPort("127.0.5.21");
    const ProcessResult r = discoverUlvo("127.0.5.21", "127.0.5.31");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = ulvoLines(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(ulvoWords(rows[0]), (std::vector<std::string>{"Index", "Name", "Type", "Serial", "number", "MAC",
                                                            "address", "IP", "address", "Note"}));
    EXPECT_EQ(ulvoWords(rows[1]), (std::vector<std::string>{"0", "Ulvo", "Ulvo", "SIM04711", "00:20:4A:10:20:30",
                                                            "127.0.5.21", "Online"}))
        << rows[1];
}

// Malformed datagrams are passed over: beside good replies the instrument is
// still listed, and replies that are all malformed list nothing.
TEST(UlvoDiscover, MalformedRepliesAreIgnored) {
    {
        const auto noisy = ulvoWithXPort("127.0.5.22", "noise");
        const ProcessResult listed = discoverUlvo("127.0.5.22", "127.0.5.32");
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const auto rows = ulvoLines(listed.out);
        ASSERT_EQ(rows.size(), 2u) << listed.out;
        EXPECT_EQ(ulvoWords(rows[1]).at(5), "127.0.5.22") << rows[1];
        EXPECT_NE(listed.err.find("were no XPort reply"), std::string::npos) << listed.err;
    }
    for (const char* fault : {"short", "oversized", "no-device-text"}) {
        const auto bad = ulvoWithXPort("127.0.5.23", fault);
        const ProcessResult none = discoverUlvo("127.0.5.23", "127.0.5.33");
        EXPECT_EQ(none.exitCode, 1) << fault << ": " << none.out;
        EXPECT_TRUE(none.out.empty()) << none.out;
        EXPECT_NE(none.err.find("No device was found!"), std::string::npos) << fault << ": " << none.err;
    }
}

}  // namespace
}  // namespace kvo::e2e
