// The Qor module driven end to end: `station run qor` in this process against
// the Qor simulator over TCP (127.0.1.10-229) and over a pseudo-terminal, in
// demo mode, and `station show|report qor` as the program with the bundled
// simulator.
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/qor_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "kvo/user/rtf.h"
#include "module_objects.h"
#include "run_files.h"
#include "show_support.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::QorModel;

const std::string kQorModule = KVO_QOR_MODULE;
constexpr std::uint16_t kQorPort = 10001;
const fs::path kExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "qor";

class QorRunTest : public InProcessStationTest {
protected:
    void startSimulator(const std::string& address, const std::function<void(QorModel&)>& configure = nullptr) {
        auto model = std::make_unique<QorModel>();
        if (configure) configure(*model);
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kQorPort);
    }

    template <class Fn>
    void withQor(Fn fn) {
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { fn(static_cast<QorModel&>(m)); });
    }

    // `station run qor` in this process into a fresh folder of its own.
    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        args.insert(args.begin(), {"run", "qor", "--module", kQorModule, "--quiet", "--out", m_out.string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stderr = e.str();
        return code;
    }

    // The module's default configuration with the PDA switched on, as a file.
    fs::path configWithSpectra() {
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kQorModule, "qor", methods, config);
        config.SetValue(L"EnablePDA", true);
        const fs::path file = m_folder / "spectra-config.json";
        kvo::base::saveKeyTreeFile(file, config);
        return file;
    }

    // The module's default method at 5 Hz (the simulator's power-on rate is
    // 10 Hz), with `lampOn` the lamp switched on by it, as a file.
    fs::path fiveHzMethod(bool lampOn = false) {
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kQorModule, "qor", methods, config);
        CKeyNode* detector = methods.FindChild(L"Detector");
        if (detector) {
            detector->SetValue(L"DB_SampleRate", 5L);
            detector->SetValue(L"MET_DBTREE_dRate", 5.0);
            if (lampOn) detector->SetValue(L"DB_LampState", 1L);
        }
        const fs::path file = m_folder / (lampOn ? "lamp-on-method.json" : "five-hz-method.json");
        kvo::base::saveKeyTreeFile(file, methods);
        return file;
    }

    // Whether the simulator streams the 5 Hz method's data for `seconds`.
    bool streamsFiveHzFor(double seconds) {
        return kvo::test::waitFor(
            [&] {
                bool going = false;
                withQor([&](QorModel& m) {
                    going = m.sampleRate() == 5 && m.signalSeconds(QorModel::Stream::Data) >= seconds;
                });
                return going;
            },
            std::chrono::seconds(30));
    }

    // The module's default method with the autozero at the run's start, as a file.
    fs::path methodWithStartAutozero() {
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kQorModule, "qor", methods, config);
        CKeyNode* detector = methods.FindChild(L"Detector");
        if (detector) detector->SetValue(L"DB_StartAutozero", 1L);
        const fs::path file = m_folder / "autozero-method.json";
        kvo::base::saveKeyTreeFile(file, methods);
        return file;
    }

    // The data file of the next run, made as the run starts.
    fs::path nextRunCsv() const { return m_folder / ("run-" + std::to_string(m_runs + 1)) / "chromatogram.csv"; }

    // Once the run of `csv` has started, true when the simulator has sent
    // `seconds` of `stream` since; false when `done` came first.
    bool waitForRunData(const fs::path& csv, double seconds, const std::atomic<bool>& done,
                        QorModel::Stream stream = QorModel::Stream::Data) {
        if (!kvo::test::waitFor([&] { return done.load() || fs::exists(csv); }, std::chrono::seconds(30)) ||
            done.load())
            return false;
        // The stream's signal time starts again with an autozero: its steps are summed.
        double last = -1.0, sent = 0.0;
        return kvo::test::waitFor(
                   [&] {
                       double now = 0.0;
                       withQor([&](QorModel& m) { now = m.signalSeconds(stream); });
                       if (last >= 0.0) sent += now >= last ? now - last : now;
                       last = now;
                       return done.load() || sent >= seconds;
                   },
                   std::chrono::seconds(60)) &&
               !done.load();
    }

    std::unique_ptr<kvo::sim::Endpoint> m_sim;
    fs::path m_out;
    int m_runs = 0;
    std::string m_stderr;
};

// The default method's wavelengths of channels A to D (nm).
constexpr int kDefaultNm[] = {230, 254, 298, 380};

TEST_F(QorRunTest, TheRunHoldsExactlyTheReadingsTheInstrumentSent) {
    startSimulator("127.0.1.10");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.1.10", "--seconds", "3"}), 0) << m_stderr;

    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_EQ(chromatogram.header.size(), 5u) << readFile(m_out / "chromatogram.csv").substr(0, 200);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(chromatogram.header[c + 1].rfind(std::string("Detector ") + char('A' + c), 0), 0u)
            << chromatogram.header[c + 1];
    // A place every period of the method's 10 Hz from the run's start, the
    // last one a period before its end.
    ASSERT_EQ(chromatogram.rows.size(), 30u) << readFile(m_out / "events.log");
    EXPECT_NEAR(chromatogram.rows.back()[0] * 60.0, 2.9, 60.0 * kTimeResolutionMinutes);
    // Every row one period of the method's 10 Hz after the one before.
    for (std::size_t i = 1; i < chromatogram.rows.size(); ++i)
        ASSERT_NEAR((chromatogram.rows[i][0] - chromatogram.rows[i - 1][0]) * 60.0, 0.1, 60.0 * kTimeResolutionMinutes)
            << "row " << i;

    // Line k of the stream is the sample at k periods, in hundredths of mAU
    // on the wire: find the line that started the run, then every value.
    const double period = 0.1;
    for (int c = 0; c < 4; ++c) {
        auto expected = [&](long k) { return std::round(kvo::sim::qor::absorbanceMau(kDefaultNm[c], k * period) * 100) / 100; };
        long first = -1;
        for (long k = 0; k < 200 && first < 0; ++k) {
            bool all = true;
            for (std::size_t i = 0; i < chromatogram.rows.size() && all; ++i)
                all = std::fabs(chromatogram.rows[i][c + 1] - expected(k + static_cast<long>(i))) < 1e-9;
            if (all) first = k;
        }
        EXPECT_GE(first, 0) << chromatogram.header[c + 1] << " is not the instrument's consecutive readings (first "
                            << chromatogram.rows[0][c + 1] << ")";
    }
    EXPECT_EQ(readFile(m_out / "events.log").find("assertion"), std::string::npos) << readFile(m_out / "events.log");
}

TEST_F(QorRunTest, AnInstrumentErrorReachesTheEventsLogOnceWithItsText) {
    startSimulator("127.0.1.11");
    std::thread raise([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        withQor([](QorModel& m) { m.setErrorBit(5, true); });
    });
    const int code = runInProcess({"--tcp", "127.0.1.11", "--seconds", "4"});
    raise.join();
    EXPECT_NE(code, 2) << m_stderr;
    int seen = 0;
    for (const LogLine& line : readEventsLog(m_out / "events.log"))
        if (line.kind == "error" && line.code == 5) {
            EXPECT_EQ(line.text, "Ignition power supply high voltage is out of range!");
            ++seen;
        }
    EXPECT_EQ(seen, 1) << readFile(m_out / "events.log");
}

// A stream that stops is switched on again; the silence is a loss the run
// tells (exit code 3, a warning in the log) and the data go on after it.
TEST_F(QorRunTest, AStalledStreamIsSwitchedOnAgainAndTheLossTold) {
    startSimulator("127.0.1.14", [](QorModel& m) { m.setOption("stall-after", "20"); });
    const int code = runInProcess({"--tcp", "127.0.1.14", "--seconds", "7"});
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("the data stream was switched on again"), std::string::npos) << log;
    // More lines than the first 20 arrived: the restart worked.
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    int readings = 0;
    for (const auto& row : chromatogram.rows) readings += std::isnan(row[1]) ? 0 : 1;
    EXPECT_GT(readings, 25) << log;
}

// The detector is switched off and on in the run: it comes back streaming
// at its power-on 10 Hz. The module sends the method's 5 Hz again before its
// lines count, so the rows keep the method's period to the end and no row
// is dated past the run; events.log names the restart.
TEST_F(QorRunTest, ADetectorRestartedInTheRunGetsItsMethodAgain) {
    const fs::path method = fiveHzMethod();
    const std::string address = "127.0.1.18";
    constexpr double kRunSeconds = 8.0;
    startSimulator(address);
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        // Two seconds of the method's stream, then off and on.
        const bool streaming = streamsFiveHzFor(2.0);
        if (!streaming) return;
        m_sim.reset();
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--method", method.string(), "--seconds", "8"});
    power.join();
    ASSERT_TRUE(restarted.load()) << "the method's stream never ran 2 s: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    int rate = 0;
    withQor([&](QorModel& m) { rate = m.sampleRate(); });
    EXPECT_EQ(rate, 5) << "the restarted detector streams at its power-on rate";
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("was connected again during the run: its method was sent again to "), std::string::npos)
        << log;
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 20u) << log;
    for (std::size_t i = 1; i < chromatogram.rows.size(); ++i)
        ASSERT_NEAR((chromatogram.rows[i][0] - chromatogram.rows[i - 1][0]) * 60.0, 0.2, 60.0 * kTimeResolutionMinutes)
            << "row " << i;
    EXPECT_LE(chromatogram.rows.back()[0] * 60.0, kRunSeconds + 0.5) << "rows dated past the run's end";
}

// The method asks an autozero at the run's start; the detector restarts in
// the run. It gets its method again but no autozero in the middle of the
// run, and events.log and the exit code say the run went on without it.
TEST_F(QorRunTest, ARunResumedWithoutItsStartsAutozeroIsTold) {
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(kQorModule, "qor", methods, config);
    CKeyNode* detector = methods.FindChild(L"Detector");
    ASSERT_NE(detector, nullptr);
    detector->SetValue(L"DB_SampleRate", 5L);
    detector->SetValue(L"MET_DBTREE_dRate", 5.0);
    detector->SetValue(L"DB_StartAutozero", 1L);
    const fs::path method = m_folder / "five-hz-autozero-method.json";
    kvo::base::saveKeyTreeFile(method, methods);
    const std::string address = "127.0.1.174";
    startSimulator(address);
    std::atomic<bool> restarted{false};
    std::atomic<int> autozerosAfter{-1};
    std::thread power([&] {
        if (!streamsFiveHzFor(2.0)) return;
        m_sim.reset();
        startSimulator(address);
        restarted = true;
        if (!streamsFiveHzFor(1.0)) return;
        withQor([&](QorModel& m) { autozerosAfter = m.autozeros(); });
    });
    const int code = runInProcess({"--tcp", address, "--method", method.string(), "--seconds", "8"});
    power.join();
    ASSERT_TRUE(restarted.load()) << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    EXPECT_EQ(autozerosAfter.load(), 0) << "an autozero in the middle of the run";
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("the run was resumed on Detector A without the run start's autozero"), std::string::npos) << log;
    EXPECT_NE(log.find("without all of its method and run"), std::string::npos) << log;
}

// The lamp goes dark during the run by no command of this station (the
// detector's own keys, or a power-on with its settings otherwise the
// method's), then the link drops for a moment. The detector does not show
// the run's state, so the reconnection gives it the method again and its
// lamp is lit; a lamp this station's monitor switched off is the kept state
// (the detector protocol's unit tests).
TEST_F(QorRunTest, ALampDarkByNoCommandOfTheStationIsLitAgainAfterABlip) {
    const fs::path method = fiveHzMethod(true);
    const std::string address = "127.0.1.171";
    startSimulator(address);
    std::atomic<bool> blipped{false};
    std::thread operatorThread([&] {
        const bool streaming = streamsFiveHzFor(1.0);
        if (!streaming) return;
        // Switched off at the detector itself.
        withQor([](QorModel& m) { m.answer("#LPwF"); });
        m_sim->faults().dropNow();
        // Back on a new session, and answering there a while.
        if (!kvo::test::waitFor([&] { return m_sim->faults().counters().sessions >= 2; }, std::chrono::seconds(30)))
            return;
        const auto frames = m_sim->faults().counters().framesSent;
        blipped = kvo::test::waitFor([&] { return m_sim->faults().counters().framesSent >= frames + 20; },
                                     std::chrono::seconds(30));
    });
    const int code = runInProcess({"--tcp", address, "--method", method.string(), "--seconds", "10"});
    operatorThread.join();
    ASSERT_TRUE(blipped.load()) << "the detector was not polled again after the blip: " << m_stderr;
    EXPECT_NE(code, 1) << m_stderr;
    EXPECT_NE(code, 2) << m_stderr;
    bool lamp = false;
    withQor([&](QorModel& m) { lamp = m.lampOn(); });
    EXPECT_TRUE(lamp) << "the reconnection left the run's lamp dark";
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("restored after"), std::string::npos) << "no reconnection seen: " << log;
    EXPECT_NE(log.find("was connected again during the run: its method was sent again"), std::string::npos) << log;
}

// The method keeps the lamp as it is; the detector, lit when the run starts,
// is switched off and on in the run and comes back with its lamp dark (its
// power-on state). The method goes again with the lamp the run had: the
// detector streams again, the run's last seconds hold its readings, and the
// loss is told and counted. One that refuses the lamp is told so at the
// reconnection.
TEST_F(QorRunTest, ADetectorRestartedWithItsLampDarkGetsTheRunsLampAgain) {
    const fs::path method = fiveHzMethod();
    constexpr double kRunSeconds = 12.0;
    const struct {
        const char* name;
        const char* address;
        bool refusesLamp;
    } cases[] = {
        {"lit again", "127.0.1.221", false},
        {"the lamp refused", "127.0.1.222", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = c.address;
        startSimulator(address);
        std::atomic<bool> restarted{false}, streamingAgain{false};
        std::thread power([&] {
            if (!streamsFiveHzFor(2.0)) return;
            m_sim.reset();
            startSimulator(address, [&](QorModel& m) {
                m.setOption("lamp", "off");
                if (c.refusesLamp) m.setOption("refuse", "LPw");
            });
            restarted = true;
            if (!c.refusesLamp) streamingAgain = streamsFiveHzFor(2.0);
        });
        const int code = runInProcess({"--tcp", address, "--method", method.string(), "--seconds", "12"});
        power.join();
        ASSERT_TRUE(restarted.load()) << "the method's stream never ran 2 s: " << m_stderr;
        const std::string log = readFile(m_out / "events.log");
        EXPECT_EQ(code, 3) << m_stderr;
        bool lamp = false;
        withQor([&](QorModel& m) { lamp = m.lampOn(); });
        EXPECT_EQ(lamp, !c.refusesLamp) << log;
        EXPECT_EQ(log.find("lamp the run had lit could not be switched on again") != std::string::npos, c.refusesLamp)
            << log;
        if (c.refusesLamp) {
            EXPECT_NE(log.find("its method could not be sent again to "), std::string::npos) << log;
        } else {
            EXPECT_TRUE(streamingAgain.load()) << "the restarted detector never streamed again\n" << log;
            // One method write for the restart, its series-18 settings with it.
            std::map<std::string, unsigned> counts;
            withQor([&](QorModel& m) { counts = m.requestCounts(); });
            EXPECT_EQ(counts["SFw"], 1u) << log;
            EXPECT_EQ(counts["AGw"], 1u) << log;
            EXPECT_NE(log.find("was connected again during the run: its method was sent again to "), std::string::npos)
                << log;
            const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
            int lastReadings = 0;
            for (const auto& row : chromatogram.rows)
                if (row[0] * 60.0 >= kRunSeconds - 2.0 && !std::isnan(row[1])) ++lastReadings;
            EXPECT_GE(lastReadings, 5) << "no readings in the run's last 2 s\n" << log;
        }
        m_sim.reset();
    }
}

// The detector restarts in the run and refuses the method's sample rate: it
// streams at its power-on 10 Hz meanwhile. Those lines are not the method's
// 5 Hz: their places are gaps at their time, the method is tried again at
// the reconnection period, and no row is dated past the run. Refused to the
// end, the places after the last line taken reach the run's end as a told gap.
TEST_F(QorRunTest, ADetectorThatRefusesItsMethodAfterARestartIsNotDatedAtTheMethodsRate) {
    const fs::path method = fiveHzMethod();
    constexpr double kRunSeconds = 10.0;
    const struct {
        const char* name;
        const char* address;
        bool takenAgain;  // after 2 s of the power-on stream
    } cases[] = {
        {"taken again in the run", "127.0.1.172", true},
        {"refused to the end", "127.0.1.173", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = c.address;
        startSimulator(address);
        std::atomic<bool> done{false}, refused{false};
        std::thread power([&] {
            const bool streaming = streamsFiveHzFor(1.0);
            if (!streaming) return;
            m_sim.reset();
            startSimulator(address, [](QorModel& m) { m.setOption("refuse", "SFw"); });
            // Connected again and streaming at 10 Hz a while, then the rate is taken.
            refused = kvo::test::waitFor(
                [&] {
                    bool going = false;
                    withQor([&](QorModel& m) {
                        going = m.dataStream() && m.signalSeconds(QorModel::Stream::Data) >= 2.0;
                    });
                    return done.load() || going;
                },
                std::chrono::seconds(30)) &&
                      !done.load();
            if (c.takenAgain) withQor([](QorModel& m) { m.takeRefusedAgain(); });
        });
        const int code = runInProcess({"--tcp", address, "--method", method.string(), "--seconds", "10"});
        done = true;
        power.join();
        ASSERT_TRUE(refused.load()) << "the restarted detector did not stream: " << m_stderr;
        EXPECT_EQ(code, 3) << m_stderr;
        int rate = 0;
        withQor([&](QorModel& m) { rate = m.sampleRate(); });
        EXPECT_EQ(rate, c.takenAgain ? 5 : 10);
        const std::string log = readFile(m_out / "events.log");
        EXPECT_NE(log.find("its method could not be sent again to "), std::string::npos) << log;
        EXPECT_EQ(log.find("took its method again during the run") != std::string::npos, c.takenAgain) << log;
        const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
        ASSERT_GE(chromatogram.rows.size(), 20u) << log;
        for (std::size_t i = 1; i < chromatogram.rows.size(); ++i)
            ASSERT_NEAR((chromatogram.rows[i][0] - chromatogram.rows[i - 1][0]) * 60.0, 0.2,
                        60.0 * kTimeResolutionMinutes)
                << "row " << i;
        EXPECT_LE(chromatogram.rows.back()[0] * 60.0, kRunSeconds + 0.5) << "rows dated past the run's end\n" << log;
        EXPECT_GE(chromatogram.rows.back()[0] * 60.0, kRunSeconds - 1.5) << log;
        if (!c.takenAgain) {
            EXPECT_TRUE(std::isnan(chromatogram.rows.back()[1])) << "a reading at a place the method was refused\n"
                                                                 << log;
            // Lines came all along: the places to the end are the refusal's,
            // not a silence's.
            EXPECT_NE(log.find("the instrument refused its method when it was connected again"), std::string::npos)
                << log;
            EXPECT_EQ(log.find("no samples came for the last"), std::string::npos) << log;
            // The outage ends as the link is back, before the refused
            // detector's 2 s of lines.
            const std::string lost = "link lost 1 time (";
            const std::size_t at = log.find(lost);
            ASSERT_NE(at, std::string::npos) << log;
            EXPECT_LE(std::stod(log.substr(at + lost.size())), kRunSeconds - 2.0) << log;
        }
        m_sim.reset();
    }
}

// Every request is answered, but one answer carries a stray character: the
// instrument cannot be identified, and the station names that answer, not
// a lost link.
TEST_F(QorRunTest, AStrayCharacterInAReplyNamesTheReply) {
    startSimulator("127.0.1.19", [](QorModel& m) { m.setOption("stray", "LLr"); });
    EXPECT_EQ(runInProcess({"--tcp", "127.0.1.19", "--seconds", "3"}), 1) << m_stderr;
    EXPECT_NE(m_stderr.find("could not be identified: unreadable reply to #LLr: the instrument answered "
                            "\"LLrL00H01234X\""),
              std::string::npos)
        << m_stderr;
    EXPECT_EQ(m_stderr.find("connection was lost"), std::string::npos) << m_stderr;
}

// One damaged answer while the detector identifies itself is the line's, not
// the instrument's: the connection is made again and the run goes as if
// nothing had happened, the retry told in events.log.
TEST_F(QorRunTest, AReplyDamagedOnceWhileConnectingIsAskedAgain) {
    for (const char* echo : {"LLr", "WRr"}) {
        SCOPED_TRACE(echo);
        startSimulator("127.0.1.20", [&](QorModel& m) { m.setOption("stray-once", echo); });
        const int code = runInProcess({"--tcp", "127.0.1.20", "--seconds", "2"});
        m_sim.reset();
        EXPECT_EQ(code, 0) << m_stderr;
        const std::string log = readFile(m_out / "events.log");
        EXPECT_NE(log.find(std::string("unreadable reply to #") + echo), std::string::npos) << log;
        EXPECT_NE(log.find("the connection is made again"), std::string::npos) << log;
        EXPECT_GE(readCsv(m_out / "chromatogram.csv").rows.size(), 15u) << log;
    }
}

// The detector is switched off while it identifies itself and on again 3 s
// later: the refused connections between are retried as in a run, and the
// run goes as if nothing had happened.
TEST_F(QorRunTest, ADetectorRestartedDuringItsIdentificationIsWaitedFor) {
    const std::string address = "127.0.1.40";
    startSimulator(address);
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        const bool asked = kvo::test::waitFor(
            [&] {
                bool any = false;
                withQor([&](QorModel& m) { any = !m.lastRequest().empty(); });
                return any;
            },
            std::chrono::seconds(30));
        if (!asked) return;
        m_sim.reset();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "2"});
    power.join();
    ASSERT_TRUE(restarted.load());
    EXPECT_EQ(code, 0) << m_stderr;
    EXPECT_GE(readCsv(m_out / "chromatogram.csv").rows.size(), 5u) << m_stderr;
}

// The detector is switched off just after the run started, before its
// first line of the run, and on again 3 s later. The silence counts from the
// run's start: the gap is at least the 3 s it was off, and the rows keep the
// method's 10 Hz to the run's end.
TEST_F(QorRunTest, ADetectorLostAtTheRunStartLeavesAGapAsLongAsItsOutage) {
    const std::string address = "127.0.1.41";
    constexpr double kRunSeconds = 10.0, kRateHz = 10.0, kOffSeconds = 3.0;
    startSimulator(address);
    const fs::path folder = m_folder / ("run-" + std::to_string(m_runs + 1));
    std::atomic<bool> done{false}, restarted{false};
    std::thread power([&] {
        // The data file is made as the run starts: from then on the detector
        // sends no line, and it goes once the run's start is in events.log.
        if (!kvo::test::waitFor([&] { return done.load() || fs::exists(folder / "chromatogram.csv"); },
                                std::chrono::seconds(30)) ||
            done.load())
            return;
        withQor([](QorModel& m) { m.setOption("stall-after", "1"); });
        if (!kvo::test::waitFor(
                [&] { return done.load() || readFile(folder / "events.log").find("run start:") != std::string::npos; },
                std::chrono::seconds(30)) ||
            done.load())
            return;
        m_sim.reset();
        // The outage's length is the case itself: at least this long.
        std::this_thread::sleep_for(std::chrono::duration<double>(kOffSeconds));
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "10"});
    done = true;
    power.join();
    ASSERT_TRUE(restarted.load()) << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_FALSE(chromatogram.rows.empty()) << log;
    EXPECT_TRUE(std::isnan(chromatogram.rows.front()[1])) << "a reading in the run's first place\n" << log;
    std::size_t gaps = 0;
    for (const auto& row : chromatogram.rows) gaps += std::isnan(row[1]) ? 1 : 0;
    EXPECT_GE(static_cast<double>(gaps), kOffSeconds * kRateHz) << "a gap shorter than the outage\n" << log;
    EXPECT_NEAR(static_cast<double>(chromatogram.rows.size()), kRunSeconds * kRateHz, 0.5 * kRateHz)
        << gaps << " gap rows\n" << log;
}

// The detector falls silent in the run's last seconds and stays silent (the
// stream's watchdog is refused): the places to the run's end are a gap,
// named in events.log and by the exit code, not rows that are simply
// missing; with the PDA on, the spectra's as well.
TEST_F(QorRunTest, ADetectorSilentAtTheRunsEndLeavesAGapToTheEndThatIsTold) {
    constexpr double kRunSeconds = 6.0, kRateHz = 10.0;
    for (const bool pda : {false, true}) {
        SCOPED_TRACE(pda ? "with spectra" : "channels alone");
        const std::string address = pda ? "127.0.1.43" : "127.0.1.42";
        startSimulator(address);
        const fs::path csv = nextRunCsv();
        std::atomic<bool> done{false}, silenced{false};
        std::thread freeze([&] {
            // With the PDA on, the spectrum lines carry the channels' readings.
            if (!waitForRunData(csv, 4.5, done, pda ? QorModel::Stream::Spectrum : QorModel::Stream::Data)) return;
            withQor([&](QorModel& m) {
                m.setOption("stall-after", "1");
                m.setOption("refuse", pda ? "SAs" : "AXs");
            });
            silenced = true;
        });
        std::vector<std::string> args{"--tcp", address, "--seconds", "6"};
        if (pda) args.insert(args.end(), {"--config", configWithSpectra().string()});
        const int code = runInProcess(args);
        done = true;
        freeze.join();
        m_sim.reset();
        ASSERT_TRUE(silenced.load()) << m_stderr;
        const std::string log = readFile(m_out / "events.log");
        EXPECT_EQ(code, 3) << m_stderr << log;
        EXPECT_NE(log.find("no samples came for the last"), std::string::npos) << log;
        const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
        EXPECT_GE(static_cast<double>(chromatogram.rows.size()), kRunSeconds * kRateHz - 2.0) << log;
        ASSERT_FALSE(chromatogram.rows.empty());
        EXPECT_TRUE(std::isnan(chromatogram.rows.back()[1])) << "the run's last place holds a reading\n" << log;
        if (!pda) continue;
        EXPECT_NE(log.find("spectra"), std::string::npos) << log;
        const Csv spectra = readCsv(m_out / "spectra.csv");
        ASSERT_GE(spectra.rows.size(), 2u) << log;
        const double period = (spectra.rows[1][0] - spectra.rows[0][0]) * 60.0;
        EXPECT_GE(spectra.rows.back()[0] * 60.0, kRunSeconds - 3.0 * period) << "spectra end short of the run\n" << log;
        EXPECT_TRUE(std::isnan(spectra.rows.back()[1])) << "the run's last spectrum holds a reading\n" << log;
    }
}

// The spectra fall silent in the run's last seconds while the channels go
// on. The run's end waits for the spectra (bounded) and gives what is short
// a told gap; the channels, whose places reach the run's end, take no more
// meanwhile: no row of either file is dated past the run's end, and every
// row of the channels holds their readings.
TEST_F(QorRunTest, ChannelsCompleteAtTheRunsEndTakeNothingPastItWhileTheSpectraAreWaitedFor) {
    constexpr double kRunSeconds = 6.0, kRateHz = 10.0;
    const fs::path config = configWithSpectra();
    const std::string address = "127.0.1.45";
    startSimulator(address);
    const fs::path csv = nextRunCsv();
    std::atomic<bool> done{false}, silenced{false};
    std::thread stop([&] {
        if (!waitForRunData(csv, 4.5, done, QorModel::Stream::Spectrum)) return;
        // The readings lines go on in place of the spectrum lines: the
        // channels keep their places, the spectra get none.
        withQor([](QorModel& m) {
            m.answer("#SAu");
            m.answer("#AXs");
        });
        silenced = true;
    });
    const int code = runInProcess({"--tcp", address, "--config", config.string(), "--seconds", "6"});
    done = true;
    stop.join();
    ASSERT_TRUE(silenced.load()) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(code, 3) << m_stderr << log;
    EXPECT_NE(log.find("spectra: no samples came for the last"), std::string::npos) << log;
    const double lastPlace = kRunSeconds + 60.0 * kTimeResolutionMinutes;
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(static_cast<double>(chromatogram.rows.size()), kRunSeconds * kRateHz - 2.0) << log;
    EXPECT_LE(chromatogram.rows.back()[0] * 60.0, lastPlace)
        << chromatogram.rows.size() << " rows: dated past the run's end\n" << log;
    for (std::size_t r = 0; r < chromatogram.rows.size(); ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_FALSE(std::isnan(chromatogram.rows[r][c + 1])) << "channel " << char('A' + c) << " row " << r;
    const Csv spectra = readCsv(m_out / "spectra.csv");
    ASSERT_FALSE(spectra.rows.empty()) << log;
    EXPECT_LE(spectra.rows.back()[0] * 60.0, lastPlace) << "spectra dated past the run's end\n" << log;
    EXPECT_TRUE(std::isnan(spectra.rows.back()[1])) << "the run's last spectrum holds a reading\n" << log;
}

// Every connection identifies the detector once: the connection reads its
// names and lamp hours, and the channel's refresh of the same connection
// takes them as read (each reading again cost its exchanges on a slow link).
TEST_F(QorRunTest, EachConnectionIdentifiesTheDetectorOnce) {
    const std::string address = "127.0.1.44";
    // The model query: each identification asks it once (the device type
    // may be asked twice, its first line lost to the line's start).
    auto modelReads = [&] {
        unsigned n = 0;
        withQor([&](QorModel& m) {
            const auto it = m.requestCounts().find("MDr");
            n = it == m.requestCounts().end() ? 0u : it->second;
        });
        return n;
    };
    startSimulator(address);
    std::atomic<unsigned> beforeRestart{0};
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        const bool streaming = kvo::test::waitFor(
            [&] {
                bool going = false;
                withQor([&](QorModel& m) { going = m.signalSeconds(QorModel::Stream::Data) >= 2.0; });
                return going;
            },
            std::chrono::seconds(30));
        if (!streaming) return;
        beforeRestart = modelReads();
        m_sim.reset();
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "6"});
    power.join();
    ASSERT_TRUE(restarted.load());
    EXPECT_EQ(code, 3) << m_stderr;
    EXPECT_EQ(beforeRestart.load(), 1u) << "the first connection";
    EXPECT_EQ(modelReads(), 1u) << "the connection after the restart";
}

TEST_F(QorRunTest, SpectraComeWithThePdaSwitchedOn) {
    const fs::path config = configWithSpectra();
    startSimulator("127.0.1.12");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.1.12", "--config", config.string(), "--seconds", "3"}), 0) << m_stderr;
    ASSERT_TRUE(fs::exists(m_out / "spectra.csv")) << readFile(m_out / "events.log");
    const Csv spectra = readCsv(m_out / "spectra.csv");
    ASSERT_GE(spectra.header.size(), 3u);
    EXPECT_EQ(spectra.header[0], "time_min");
    ASSERT_GE(spectra.rows.size(), 5u);
    // Each spectrum is the sample's absorbance at one signal time, within the
    // instrument's compact resolution (0.02 mAU).
    const int firstNm = std::stoi(spectra.header[1]);
    const auto& row = spectra.rows.back();
    bool found = false;
    for (int ms = 0; ms < 20000 && !found; ms += 10) {
        bool all = true;
        for (std::size_t i = 1; i < row.size() && all; i += 25)
            all = std::fabs(row[i] - kvo::sim::qor::absorbanceMau(firstNm + double(i - 1), ms / 1000.0)) <= 0.011;
        found = all;
    }
    EXPECT_TRUE(found) << "the last spectrum is no absorbance spectrum of the sample";
    // Items of 0.02 mAU and what the module computes from them: four places
    // at most, never a binary tail (18.4, not 18.400000000000002).
    for (const char* file : {"chromatogram.csv", "spectra.csv"}) {
        const DecimalPlaces places = mostDecimalPlaces(m_out / file);
        EXPECT_LE(places.most, 4u) << file << ": " << places.cell;
    }
}

TEST_F(QorRunTest, DemoModeAndASerialLine) {
    ASSERT_EQ(runInProcess({"--demo", "--seconds", "2"}), 0) << m_stderr;
    const Csv demo = readCsv(m_out / "chromatogram.csv");
    EXPECT_GE(demo.rows.size(), 15u) << "a 2 s demo run at 10 Hz";
    // The demo instrument's band at 300 nm, seen at each channel's
    // wavelength, with up to 0.9 mAU of noise, to hundredths. Each channel's
    // run ends at its own moment, so one may not have the last row's sample
    // (seen under load); no other cell is empty.
    for (std::size_t r = 0; r < demo.rows.size(); ++r)
        for (int c = 0; c < 4; ++c) {
            const double value = demo.rows[r][c + 1];
            if (std::isnan(value) && r + 1 == demo.rows.size()) continue;
            const double band = 100.0 * std::exp(-(kDefaultNm[c] - 300.0) * (kDefaultNm[c] - 300.0) / 1000.0);
            ASSERT_GE(value, band - 0.005 - 1e-9) << "channel " << char('A' + c) << " row " << r;
            ASSERT_LE(value, band + 0.9 + 0.005 + 1e-9) << "channel " << char('A' + c) << " row " << r;
        }
    // In the hundredths an instrument's readings line carries.
    const DecimalPlaces places = mostDecimalPlaces(m_out / "chromatogram.csv");
    EXPECT_LE(places.most, 2u) << places.cell;

    auto pty = std::make_unique<kvo::sim::PtyEndpoint>(std::make_unique<QorModel>());
    const std::string device = pty->slavePath();
    m_sim = std::move(pty);
    ASSERT_EQ(runInProcess({"--serial", device, "--seconds", "3"}), 0) << m_stderr;
    EXPECT_GE(readCsv(m_out / "chromatogram.csv").rows.size(), 15u);
    EXPECT_NE(readFile(m_out / "events.log").find("run start: qor on " + device), std::string::npos)
        << readFile(m_out / "events.log");
}

// An older two-channel instrument under the default configuration of four
// channels: A and B carry its readings whole; C and D, which it does not
// have, are written nowhere (no gap on every line, no loss told).
TEST_F(QorRunTest, AnOlderTwoChannelInstrumentFillsItsOwnChannels) {
    startSimulator("127.0.1.15", [](QorModel& m) { m.setOption("variant", "old"); });
    const int code = runInProcess({"--tcp", "127.0.1.15", "--seconds", "3"});
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(log.find("lacked channel"), std::string::npos) << log;
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 20u) << m_stderr;
    for (const auto& row : chromatogram.rows)
        for (int c = 0; c < 2; ++c) ASSERT_FALSE(std::isnan(row[c + 1])) << "channel " << char('A' + c);
    EXPECT_EQ(code, 0) << m_stderr << log;
}

// A refused model query is no model: the instrument is not driven as one.
TEST_F(QorRunTest, ARefusedModelQueryFailsTheConnection) {
    startSimulator("127.0.1.16", [](QorModel& m) { m.setOption("refuse", "MDr"); });
    const int code = runInProcess({"--tcp", "127.0.1.16", "--seconds", "2"});
    EXPECT_NE(code, 0) << m_stderr;
    EXPECT_NE(code, 3) << m_stderr;
}

// The autozero the method asks for at the start, refused: the run goes on
// and says so, and no autozero is asked in the run (a zero there would step
// the baseline under an early peak).
TEST_F(QorRunTest, ARefusedAutozeroAtTheStartIsTold) {
    const fs::path method = methodWithStartAutozero();
    startSimulator("127.0.1.17", [](QorModel& m) { m.setOption("refuse", "ZRw"); });
    const int code = runInProcess({"--tcp", "127.0.1.17", "--method", method.string(), "--seconds", "5"});
    EXPECT_NE(code, 1) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("did not carry out the autozero"), std::string::npos) << log;
    unsigned asked = 0;
    withQor([&](QorModel& m) {
        const auto& counts = m.requestCounts();
        const auto at = counts.find("ZRw");
        asked = at == counts.end() ? 0 : at->second;
    });
    EXPECT_EQ(asked, 1u) << "an autozero asked in the run";
}

// The autozero the method asks at the start reaches the detector and its
// answer is lost on the way back: the detector may have zeroed. The run is
// told it cannot know, counted as a run not held whole (exit code 3); it is
// neither told as refused or as never reached, nor zeroed again in the run.
TEST_F(QorRunTest, ARunStartAutozeroWhoseAnswerIsLostIsToldAsUnknownAndNotSentAgain) {
    const fs::path method = methodWithStartAutozero();
    startSimulator("127.0.1.223", [](QorModel& m) { m.setOption("lose-once", "ZRw"); });
    const int code = runInProcess({"--tcp", "127.0.1.223", "--method", method.string(), "--seconds", "5"});
    EXPECT_EQ(code, 3) << m_stderr;
    int autozeros = -1;
    withQor([&](QorModel& m) { autozeros = m.autozeros(); });
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(autozeros, 1) << "the run's baseline zeroed again\n" << log;
    EXPECT_NE(log.find("autozero got no reply from Detector A: the detector may have zeroed or not"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("did not carry out the autozero"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not reach"), std::string::npos) << log;
}

// The example files are the module's own defaults, and a run takes them.
TEST_F(QorRunTest, TheExamplesAreTheModulesOwnDefaults) {
    expectExamplesAreModuleDefaults(kQorModule, "qor", kExamples, m_folder / "examples");
    startSimulator("127.0.1.13");
    EXPECT_EQ(runInProcess({"--tcp", "127.0.1.13", "--method", (kExamples / "method.json").string(), "--config",
                            (kExamples / "config.json").string(), "--seconds", "2"}),
              0)
        << m_stderr;
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowQor : public StationCommandTest {
protected:
    ShowQor() : StationCommandTest("qor", KVO_QOR_MODULE) {}
};

// An instrument whose serial number holds RTF's own characters.
const std::string kOddSerial = "Q{7}\\";

TEST_F(ShowQor, EveryWindowComesUpAndIsPhotographed) {
    expectWindowsPhotographed({"monitor", "method", "config", "info", "scan", "about"});
    for (const char* window : {"method", "monitor"}) {
        const fs::path pda = file((std::string("pda-") + window + ".png").c_str());
        const ProcessResult r =
            show({window, "--subdevice", "pda", "--config-set", "EnablePDA=1", "--out", pda.string()});
        EXPECT_EQ(r.exitCode, 0) << window << ": " << r.err;
        EXPECT_TRUE(Png(pda).ok()) << window;
    }
}

TEST_F(ShowQor, TheReportsHoldTheInstrumentsIdentityLiterally) {
    expectReportsHoldSerial({"info", "scan"}, kOddSerial);
    const fs::path png = file("method.png");
    const ProcessResult r = report({"method", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Png(png).ok());
}

}  // namespace
}  // namespace kvo::e2e
