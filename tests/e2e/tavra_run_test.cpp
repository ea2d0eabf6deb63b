// The Tavra module driven end to end: the station (in this process, and as
// the `station` program) against the Tavra simulator on loopback addresses
// of these tests' own (127.0.0.100-139), and in the module's demo mode.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <objbase.h>
#include <ocidl.h>
#include <winsock2.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "e2e_support.h"
#include "in_process_station.h"
#include "run_files.h"
#include "wait_for.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tavra_signals.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/models.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

namespace fs = std::filesystem;
using kvo::sim::TavraModel;
using kvo::sim::TcpEndpoint;

const std::string kTavraModule = KVO_TAVRA_MODULE;
constexpr std::uint16_t kTavraPort = 10001;

// The time column steps by one sample period per row.
void expectEvenTimes(const Csv& csv, double periodMinutes) {
    ASSERT_GE(csv.rows.size(), 2u);
    for (std::size_t i = 1; i < csv.rows.size(); ++i)
        ASSERT_NEAR(csv.rows[i][0] - csv.rows[i - 1][0], periodMinutes, 2 * kTimeResolutionMinutes) << "row " << i;
}

// Sockets this process holds open.
int openSockets() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.string().rfind("socket:", 0) == 0) ++n;
    }
    return n;
}

// What a CSV file being written holds so far: its whole rows with a value in
// the first value column, of those the rows after its last gap (rows without
// one), and the stretches of rows with values that its gaps part.
struct RowCount {
    std::size_t valued = 0, afterGap = 0, stretches = 0;
    bool gap = false;
};
RowCount countRows(const fs::path& path) {
    RowCount count;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return count;
    while (std::getline(in, line) && !in.eof()) {
        const auto comma = line.find(',');
        const bool value = comma != std::string::npos && comma + 1 < line.size() && line[comma + 1] != ',';
        count.gap = count.gap || !value;
        count.stretches += value && count.afterGap == 0 ? 1 : 0;
        count.valued += value ? 1 : 0;
        count.afterGap = value ? count.afterGap + 1 : 0;
    }
    return count;
}

// ---- the fixture ------------------------------------------------------------------------

class TavraRunTest : public InProcessStationTest {
protected:
    // The simulator on this test's own address; `configure` adjusts it first.
    void startSimulator(const std::string& address,
                        const std::function<void(TavraModel&)>& configure = [](TavraModel&) {}) {
        auto model = std::make_unique<TavraModel>();
        configure(*model);
        m_sim = std::make_unique<TcpEndpoint>(std::move(model), address, kTavraPort);
    }

    template <class Fn>
    auto withTavra(Fn fn) {
        using R = decltype(fn(std::declval<TavraModel&>()));
        R result{};
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { result = fn(static_cast<TavraModel&>(m)); });
        return result;
    }

    // `station run` in this process.
    int runInProcess(std::vector<std::string> args, const std::string& verbosity = "--quiet") {
        args.insert(args.begin(), {"run", "tavra", "--module", kTavraModule, verbosity, "--out", out().string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stdout = o.str();
        m_stderr = e.str();
        return code;
    }

    // runInProcess with `act` on a thread of its own, handed a flag that
    // tells when the run is over; a run still going when `act` returns is
    // stopped as the user stops it (exit code 4).
    int runStoppedAfter(std::vector<std::string> args, const std::function<void(const std::atomic<bool>&)>& act) {
        std::atomic<bool> over{false};
        std::thread actor([&] {
            act(over);
            if (!over.load()) kill(getpid(), SIGINT);
        });
        const int code = runInProcess(std::move(args));
        over = true;
        actor.join();
        return code;
    }

    fs::path out() const { return m_folder / "run"; }

    // The module loaded here, device 1 attached through the Detector object,
    // handed to `use`; the device and the module go again afterwards.
    void withDetector(const std::function<void(IDetector*)>& use) {
        auto module = kvo::station::Module::load(kTavraModule);
        ASSERT_EQ(module->registerServer(), S_OK);
        IDetector* detector = nullptr;
        ASSERT_EQ(module->createInstance(kvo::station::findModelProfile("tavra")->subdevices.front().clsid,
                                         IID_IDetector, &detector),
                  S_OK);
        ASSERT_EQ(detector->AddDev(1, -1), S_OK);
        use(detector);
        detector->Start(1, 0, CONTROL_INSTRUMENT_CLOSING);
        detector->DelDev(1);
        detector->Release();
        EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
    }

    // The device configured (`config`: its configuration as GetConfig gave
    // it) for the instrument at `address` over the LAN, and opened.
    static void openOn(IDetector* detector, CKeyNode& config, DWORD address) {
        const kvo::station::ModelProfile& profile = *kvo::station::findModelProfile("tavra");
        CKeyNode* rw = config.FindChild(L"RWConfig");
        ASSERT_NE(rw, nullptr);
        rw->SetValue(profile.interfaceKey.c_str(), profile.lanInterfaceValue);
        rw->AddChild(profile.tcpPipeNode.c_str())->SetValue(profile.addressKey.c_str(), address);
        ASSERT_EQ(detector->SetConfig(1, reinterpret_cast<BYTE*>(rw), -1), S_OK);
        ASSERT_EQ(detector->Start(1, 0, CONTROL_INSTRUMENT_OPENED), S_OK);
    }

    std::unique_ptr<TcpEndpoint> m_sim;
    std::string m_stdout, m_stderr;
};

// ---- identification ----------------------------------------------------------------------

bool treeHoldsText(const CKeyNode& node, const std::wstring& text) {
    if (const std::wstring* value = node.GetTextValue(); value && value->find(text) != std::wstring::npos) return true;
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (treeHoldsText(*node.GetChild(i), text)) return true;
    return false;
}

TEST_F(TavraRunTest, IdentificationFillsTheReadOnlyConfiguration) {
    startSimulator("127.0.0.101", [](TavraModel& m) {
        m.setOption("serial", "E2E00042");
        m.setOption("name", "E2E Tavra");
    });
    withDetector([&](IDetector* detector) {
        CKeyNode before(L"Config");
        LONG count = -1;
        ASSERT_EQ(detector->GetConfig(1, reinterpret_cast<BYTE*>(&before), &count), S_OK);
        EXPECT_FALSE(treeHoldsText(before, L"E2E00042"));
        openOn(detector, before, 0x7F000065);

        bool identified = false;
        for (int i = 0; i < 100 && !identified; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            CKeyNode after(L"Config");
            count = -1;
            ASSERT_EQ(detector->GetConfig(1, reinterpret_cast<BYTE*>(&after), &count), S_OK);
            const CKeyNode* ro = after.FindChild(L"ROConfig");
            identified = ro && treeHoldsText(*ro, L"E2E00042") && treeHoldsText(*ro, L"E2E Tavra");
        }
        EXPECT_TRUE(identified) << "the read-only configuration never showed the simulator's serial number and name";
    });
}

// ---- a run over TCP ------------------------------------------------------------------

TEST_F(TavraRunTest, RunDeliversExactlyTheSamplesTheSimulatorSent) {
    startSimulator("127.0.0.102");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.0.102", "--seconds", "3"}), 0) << m_stderr;

    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    ASSERT_GE(chromatogram.header.size(), 2u);
    EXPECT_EQ(chromatogram.header[0], "time_min");
    ASSERT_GE(chromatogram.rows.size(), 10u) << "a 3 s run brought too few samples";
    // The instrument's period is whole milliseconds; the file's time is rounded.
    const double periodSeconds = std::round(chromatogram.rows[1][0] * 60000.0) / 1000.0;
    ASSERT_GT(periodSeconds, 0.0);
    expectEvenTimes(chromatogram, periodSeconds / 60.0);

    // The instrument's channel settings give every value it sent: the k-th
    // frame is taken at k periods of signal time.
    const kvo::sim::Bytes record = withTavra([](TavraModel& m) { return m.channelsRecord(); });
    auto setting = [&](int k) {
        auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(record[at] | (record[at + 1] << 8)); };
        kvo::sim::tavra::ChannelSetting s;
        s.sampleNm = u16(12 * k);
        s.referenceNm = u16(12 * k + 4);
        s.useReference = (record[12 * k + 8] | record[12 * k + 9] | record[12 * k + 10] | record[12 * k + 11]) != 0;
        return s;
    };
    const std::size_t detectorColumns = std::min<std::size_t>(chromatogram.header.size() - 1, 4);
    for (std::size_t c = 0; c < detectorColumns; ++c) {
        const auto s = setting(static_cast<int>(c));
        auto expected = [&](long k) { return static_cast<double>(kvo::sim::tavra::channelValue(s, k * periodSeconds)); };
        // The frame that started the run: the first k whose following values
        // all match (signals repeat every 10 s, so any match is as good).
        const long cycle = static_cast<long>(std::lround(kvo::sim::tavra::kCycleSeconds / periodSeconds));
        long first = -1;
        for (long k = 0; k < cycle && first < 0; ++k) {
            bool all = true;
            for (std::size_t i = 0; i < chromatogram.rows.size() && all; ++i)
                // The file holds the float's own digits: they read back to the float sent.
                all = static_cast<float>(chromatogram.rows[i][c + 1]) ==
                      static_cast<float>(expected(k + static_cast<long>(i)));
            if (all) first = k;
        }
        EXPECT_GE(first, 0) << "column " << chromatogram.header[c + 1]
                            << " is not the simulator's consecutive samples (first value "
                            << chromatogram.rows[0][c + 1] << ")";
    }
}

// ---- the run start -------------------------------------------------------------------

// The instrument takes a method only with its data streams off. They must be
// on again when the transfer returns: a run starts right after it, and every
// period they stay off is a period of the run that was never measured.
TEST_F(TavraRunTest, TheDataStreamsAreOnWhenTheMethodTransferReturns) {
    startSimulator("127.0.0.130");
    auto streaming = [&] { return withTavra([](TavraModel& m) { return m.subscription()[2]; }); };
    withDetector([&](IDetector* detector) {
        CKeyNode config(L"Config");
        LONG count = -1;
        ASSERT_EQ(detector->GetConfig(1, reinterpret_cast<BYTE*>(&config), &count), S_OK);
        openOn(detector, config, 0x7F000082);
        // The module asks for the data once the instrument reports ready.
        for (int i = 0; i < 1000 && !streaming(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(streaming()) << "the module never subscribed to the channel data";
        for (int transfer = 0; transfer < 3; ++transfer) {
            ASSERT_EQ(detector->SendMethod(1, 0), S_OK);
            EXPECT_TRUE(streaming()) << "the channel data stayed off after method transfer " << transfer;
        }
    });
}

// The same through `station run`: the first sample and the first spectrum
// come one period after the run start, as a bare client's first frame one
// period after it subscribes, and the run holds a row and a spectrum for
// each period it lasted. At the highest rates the new speed mode has the
// lamps switched off and on again and the instrument sends nothing until
// they are back: a run started then would date its samples too early by
// that silence, and lack as many rows.
struct RunStartCase {
    const char* name;
    const char* methodFile;  // in tests/fixtures/tavra; null: the module's own method
    const char* address;
    double expectedPeriodSeconds;  // of the channels and of the spectra
};

class TavraRunStartTest : public TavraRunTest, public ::testing::WithParamInterface<RunStartCase> {};

TEST_P(TavraRunStartTest, TheRunStartLosesNoSample) {
    const RunStartCase& c = GetParam();
    startSimulator(c.address);
    constexpr double kSeconds = 3.0;
    std::vector<std::string> args{"--tcp", c.address, "--seconds", "3"};
    if (c.methodFile) {
        args.push_back("--method");
        args.push_back((fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "tavra" / c.methodFile).string());
    }
    ASSERT_EQ(runInProcess(args, "--verbose"), 0) << m_stderr;

    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 2u);
    const double period = chromatogram.rows[1][0] * 60.0;
    EXPECT_NEAR(period, c.expectedPeriodSeconds, 60.0 * kTimeResolutionMinutes / 2)
        << "the files' times are not the method's rate";
    // A row and a spectrum for each place of the run, none at its length or past it.
    const auto places = static_cast<std::size_t>(std::lround(kSeconds / c.expectedPeriodSeconds));
    EXPECT_EQ(chromatogram.rows.size(), places);
    EXPECT_EQ(readCsv(out() / "spectra.csv").rows.size(), places);

    const std::string log = readFile(out() / "events.log");
    double startMinutes = NAN;
    std::map<std::string, double> firstDataMinutes;  // by the subdevice the data came from
    for (const LogLine& line : readEventsLog(out() / "events.log")) {
        if (line.kind == "run" && line.text.rfind("run start:", 0) == 0) startMinutes = line.minutes;
        else if (line.kind == "data" && !std::isnan(startMinutes)) firstDataMinutes.emplace(line.source, line.minutes);
    }
    // The station saw the data flow again instead of waiting out its bound.
    EXPECT_EQ(log.find("no data within"), std::string::npos) << log;
    for (const char* stream : {"Detector", "PDADetector"}) {
        SCOPED_TRACE(stream);
        ASSERT_EQ(firstDataMinutes.count(stream), 1u) << log;
        // Slack for a loaded machine (at least 50 ms); a module that left the
        // streams to its next status poll (every 200 ms) mostly comes later,
        // as does a run started while the lamps come back. The thread
        // sanitizer slows every step several times over, so there only the
        // counts above hold.
#if !defined(__SANITIZE_THREAD__)
        EXPECT_LE((firstDataMinutes[stream] - startMinutes) * 60.0, std::max(1.5 * c.expectedPeriodSeconds, 0.05))
            << log;
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, TavraRunStartTest,
                         ::testing::Values(RunStartCase{"DefaultMethod", nullptr, "127.0.0.100", 0.1},
                                           RunStartCase{"HighestRates", "highest_rates_method.json", "127.0.0.131",
                                                        0.01}),
                         [](const ::testing::TestParamInfo<RunStartCase>& info) { return info.param.name; });

// The module hands over no spectrum before the run starts, and counts the
// places of a silence from the last spectrum it had: here one before the
// method, whose lamp cycle stopped the streams. The spectra come back half
// a second after the channel data, after the run started. The silence
// before the start is no part of the run: the first spectrum lies where it
// came, not later by the whole silence, and the empty rows before it are
// the run's own (a gap the exit code tells).
TEST_F(TavraRunTest, ASilenceFromBeforeTheStartGivesTheRunNoPlaces) {
    startSimulator("127.0.0.135", [](TavraModel& m) { m.setOption("spectra-after-ms", "500"); });
    const std::string method =
        (fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "tavra" / "highest_rates_method.json").string();
    const int code = runInProcess({"--tcp", "127.0.0.135", "--seconds", "3", "--method", method}, "--verbose");
    const std::string log = readFile(out() / "events.log");
    EXPECT_EQ(readCsv(out() / "chromatogram.csv").rows.size(), 300u);
    const Csv spectra = readCsv(out() / "spectra.csv");
    EXPECT_EQ(spectra.rows.size(), 300u);
    std::size_t first = 0;
    while (first < spectra.rows.size() && std::isnan(spectra.rows[first][1])) ++first;
    ASSERT_LT(first, spectra.rows.size());
    for (std::size_t i = first; i < spectra.rows.size(); ++i) ASSERT_FALSE(std::isnan(spectra.rows[i][1])) << i;
    // Empty rows at the start are spectra the run lacked (a machine so slow
    // that the run started after they came back has none).
    EXPECT_EQ(code, first > 0 ? 3 : 0) << m_stderr;
    double startMinutes = NAN, firstSpectrumMinutes = NAN;
    for (const LogLine& line : readEventsLog(out() / "events.log")) {
        if (line.kind == "run" && line.text.rfind("run start:", 0) == 0) startMinutes = line.minutes;
        else if (line.kind == "data" && line.source == "PDADetector" && !std::isnan(startMinutes) &&
                 std::isnan(firstSpectrumMinutes))
            firstSpectrumMinutes = line.minutes;
    }
    ASSERT_FALSE(std::isnan(firstSpectrumMinutes)) << log;
    // Its row within a few places of when it came (the time it waited to
    // be read), not later by the silence before the start.
    EXPECT_NEAR(spectra.rows[first][0] * 60.0, (firstSpectrumMinutes - startMinutes) * 60.0,
                0.05 * kvo::test::timeFactor())
        << log;
}

TEST_F(TavraRunTest, SpectraArriveWithTheirWavelengthAxis) {
    startSimulator("127.0.0.103");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.0.103", "--seconds", "3"}), 0) << m_stderr;
    ASSERT_TRUE(fs::exists(out() / "spectra.csv"));
    const Csv spectra = readCsv(out() / "spectra.csv");
    const kvo::sim::Bytes record = withTavra([](TavraModel& m) { return m.spectrumRecord(); });
    const int firstNm = record[0] | (record[1] << 8);
    const int lastNm = record[2] | (record[3] << 8);
    ASSERT_EQ(spectra.header.size(), static_cast<std::size_t>(lastNm - firstNm + 2));
    EXPECT_EQ(spectra.header[0], "time_min");
    // The module delivers spectra in milli-AU (its base unit AU, factor 0.001).
    for (int nm = firstNm; nm <= lastNm; ++nm)
        ASSERT_EQ(spectra.header[nm - firstNm + 1], std::to_string(nm) + " nm [mAU]");
    ASSERT_GE(spectra.rows.size(), 2u);
    // Every spectrum is the sample's absorbance at one signal time.
    for (const auto& row : spectra.rows) {
        ASSERT_EQ(row.size(), spectra.header.size());
        bool found = false;
        for (int ms = 0; ms < 10000 && !found; ms += 10) {
            bool all = true;
            for (int nm = firstNm; nm <= lastNm && all; nm += 25)
                all = std::fabs(row[nm - firstNm + 1] - kvo::sim::tavra::absorbanceMau(nm, ms / 1000.0)) <= 1e-3;
            found = all;
        }
        EXPECT_TRUE(found) << "a spectrum at " << row[0] << " min is no absorbance spectrum of the sample";
    }
}

TEST_F(TavraRunTest, AnInstrumentErrorReachesTheErrorSinkWithItsText) {
    startSimulator("127.0.0.104", [](TavraModel& m) {
        m.setOption("error", "52");
        m.setOption("error-after-ms", "1500");
    });
    ASSERT_EQ(runInProcess({"--tcp", "127.0.0.104", "--seconds", "3"}), 0) << m_stderr;
    bool seen = false;
    for (const LogLine& line : readEventsLog(out() / "events.log"))
        if (line.kind == "error" && line.code == 52) {
            EXPECT_EQ(line.text, "Deuterium lamp spontaneously went out!");
            seen = true;
        }
    EXPECT_TRUE(seen) << readFile(out() / "events.log");
}

TEST_F(TavraRunTest, ADroppedConnectionIsReportedAndTheRunResumes) {
    startSimulator("127.0.0.105");
    std::thread dropper([this] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        m_sim->faults().dropNow();
    });
    const int code = runInProcess({"--tcp", "127.0.0.105", "--seconds", "8"});
    dropper.join();
    // The run went on, but the link loss is a loss: complete with gaps.
    EXPECT_EQ(code, 3) << m_stderr;
    bool linkError = false;
    double down = -1.0;  // the summary's time without data
    for (const LogLine& line : readEventsLog(out() / "events.log")) {
        linkError = linkError || (line.kind == "error" && line.code >= 1040 && line.code <= 1049);
        const std::string said = "link lost 1 time (";
        const auto at = line.text.find(said);
        if (line.kind == "run" && line.text.rfind("run complete with gaps: ", 0) == 0 && at != std::string::npos)
            down = std::stod(line.text.substr(at + said.size()));
    }
    EXPECT_TRUE(linkError) << readFile(out() / "events.log");
    // From the drop to the first data after the reconnection (every 2 s).
    EXPECT_GT(down, 0.0) << readFile(out() / "events.log");
    EXPECT_LT(down, 4.0) << readFile(out() / "events.log");
    // Data came again after the reconnection: the station's own check
    // (a link error that no data followed) fails the run otherwise.
    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    EXPECT_GE(chromatogram.rows.size(), 20u);
}

// Every connection identifies the detector once, whatever the number of its
// channels (four detector channels and the PDA here): on a link whose replies
// take 800 ms, each identification read again per channel kept a restarted
// detector's stream away for tens of seconds.
TEST_F(TavraRunTest, EachConnectionIdentifiesTheDetectorOnce) {
    const std::string address = "127.0.0.138";
    static constexpr std::uint16_t kIdentification = 0x0000;
    auto identifications = [&] {
        return withTavra([](TavraModel& m) {
            const auto it = m.commandCounts().find(kIdentification);
            return it == m.commandCounts().end() ? 0u : it->second;
        });
    };
    startSimulator(address);
    std::atomic<unsigned> beforeRestart{0};
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        const bool streaming = kvo::test::waitFor(
            [&] { return withTavra([](TavraModel& m) { return m.channelSequence(); }) > 20; },
            std::chrono::seconds(60));
        if (!streaming) return;
        beforeRestart = identifications();
        m_sim.reset();
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--seconds", "6"});
    power.join();
    ASSERT_TRUE(restarted.load());
    EXPECT_EQ(code, 3) << m_stderr;
    EXPECT_EQ(beforeRestart.load(), 1u) << "the first connection";
    EXPECT_EQ(identifications(), 1u) << "the connection after the restart";
}

// A detector restarted in the run (or whose link alone dropped, so that it
// kept its state), on a link whose replies take 800 ms (the module waits
// 1 s): the reconnection asks for its streams once, the status
// with the connection and the data once it shows itself ready. The frames
// held back while the reconnection restores the detector are no silence to
// ask for the status again (which switched the data off again), status frames
// already on their way when the data were asked for are no sign that they
// are still off, and a method sent again within the connection finds the
// streams off already.
struct SlowRestartCase {
    const char* name;
    const char* methodFile;  // in tests/fixtures/tavra; null: the module's own method
    const char* address;
    bool restart;            // the detector restarts; else only the link drops
};

class TavraSlowRestartTest : public TavraRunTest, public ::testing::WithParamInterface<SlowRestartCase> {};

TEST_P(TavraSlowRestartTest, TheReconnectionAsksForEachStreamOnce) {
    const SlowRestartCase& c = GetParam();
    kvo::sim::FaultPlan slow;
    slow.delay = std::chrono::milliseconds(800);
    auto startSlow = [&] {
        startSimulator(c.address);
        m_sim->faults().set(slow);
    };
    auto sent = [&] { return withTavra([](TavraModel& m) { return m.channelSequence(); }); };
    const fs::path csv = out() / "chromatogram.csv";
    startSlow();
    using Request = TavraModel::SubscriptionRequest;
    std::vector<Request> afterRestart;
    bool restarted = false, back = false;
    std::vector<std::string> args{"--tcp", c.address, "--seconds", "600"};
    if (c.methodFile) {
        args.push_back("--method");
        args.push_back((fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "tavra" / c.methodFile).string());
    }
    const int code = runStoppedAfter(args, [&](const std::atomic<bool>& over) {
        if (!kvo::test::waitFor([&] { return over.load() || sent() > 20; }, std::chrono::seconds(90)) || over.load())
            return;
        // The subscriptions asked before the link went are not the reconnection's.
        std::size_t before = 0;
        if (c.restart) {
            m_sim.reset();
            startSlow();
        } else {
            before = withTavra([](TavraModel& m) { return m.subscriptionRequests().size(); });
            m_sim->faults().dropNow();
        }
        restarted = true;
        // Four seconds of data written after the reconnection: a
        // subscription asked again comes within an exchange or two.
        back = kvo::test::waitFor(
            [&] {
                const RowCount rows = countRows(csv);
                return over.load() || (rows.gap && rows.afterGap >= 40);
            },
            std::chrono::seconds(120)) &&
               !over.load();
        afterRestart = withTavra([](TavraModel& m) { return m.subscriptionRequests(); });
        afterRestart.erase(afterRestart.begin(), afterRestart.begin() + static_cast<std::ptrdiff_t>(before));
    });
    ASSERT_TRUE(restarted) << "the detector never streamed: " << m_stderr;
    ASSERT_TRUE(back) << "the data never came back: " << m_stderr;
    EXPECT_EQ(code, 4) << m_stderr;
    std::string asked;
    for (const Request& r : afterRestart)
        asked += std::string(" {") + (r.status ? "status" : "") + (r.spectra ? " spectra" : "") +
                 (r.channels ? " data" : "") + "}";
    ASSERT_EQ(afterRestart.size(), 2u) << "asked for:" << asked;
    EXPECT_TRUE(afterRestart[0].status && !afterRestart[0].spectra && !afterRestart[0].channels) << asked;
    EXPECT_TRUE(afterRestart[1].status && afterRestart[1].spectra && afterRestart[1].channels) << asked;
    const std::string log = readFile(out() / "events.log");
    EXPECT_EQ(log.find("its method was sent again") != std::string::npos, c.methodFile != nullptr) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TavraSlowRestartTest,
    ::testing::Values(SlowRestartCase{"KeptState", nullptr, "127.0.0.132", false},
                      SlowRestartCase{"MethodSentAgain", "channel_a_280nm_method.json", "127.0.0.133", true}),
    [](const ::testing::TestParamInfo<SlowRestartCase>& info) { return info.param.name; });

// The link drops for a moment in the run; the detector kept its records and
// lamps, so the reconnection writes nothing to it (a lamp the monitor
// switched meanwhile stays as it is) and its data come again.
TEST_F(TavraRunTest, AReconnectionWritesNothingToADetectorThatKeptItsState) {
    startSimulator("127.0.0.137");
    using Counts = std::map<std::uint16_t, unsigned>;
    auto writes = [](const Counts& counts) {
        unsigned n = 0;
        for (const std::uint16_t code : {kvo::sim::tavra::kWriteModePars, kvo::sim::tavra::kWriteConfigPars,
                                         kvo::sim::tavra::kWriteChannelsPars, kvo::sim::tavra::kWriteSpectrumPars,
                                         kvo::sim::tavra::kSetLamps})
            if (const auto it = counts.find(code); it != counts.end()) n += it->second;
        return n;
    };
    const fs::path csv = out() / "chromatogram.csv";
    bool blipped = false;
    unsigned before = 0, after = 0;
    const int code = runStoppedAfter({"--tcp", "127.0.0.137", "--seconds", "600"}, [&](const std::atomic<bool>& over) {
        // The run under way: the method went before it, and the detector
        // streams its data into the file.
        if (!kvo::test::waitFor([&] { return over.load() || countRows(csv).valued >= 10; }, std::chrono::seconds(60)) ||
            over.load())
            return;
        before = writes(withTavra([](TavraModel& m) { return m.commandCounts(); }));
        m_sim->faults().dropNow();
        // Data written after the gap: the reconnection is done with the
        // detector.
        blipped = kvo::test::waitFor(
            [&] {
                const RowCount rows = countRows(csv);
                return over.load() || (rows.gap && rows.afterGap >= 10);
            },
            std::chrono::seconds(60)) &&
                  !over.load();
        after = writes(withTavra([](TavraModel& m) { return m.commandCounts(); }));
    });
    ASSERT_TRUE(blipped) << "the detector's data did not come again after the blip: " << m_stderr;
    EXPECT_NE(code, 1) << m_stderr;
    EXPECT_NE(code, 2) << m_stderr;
    EXPECT_EQ(after, before) << "the reconnection wrote to a detector that kept its state";
    const std::string log = readFile(out() / "events.log");
    EXPECT_NE(log.find("restored after"), std::string::npos) << "no reconnection seen: " << log;
    EXPECT_EQ(log.find("its method was sent again"), std::string::npos) << log;
}

// The detector restarts in the run into its power-on state: its stored
// records are the method's, but its lamps are dark. It holds not the whole
// run, so the reconnection gives it the method again with its lamps lit as
// the station last asked, and the data come again; events.log says so.
TEST_F(TavraRunTest, ADetectorRestartedWithItsLampsDarkGetsTheRunAgain) {
    const std::string address = "127.0.0.139";
    startSimulator(address);
    const fs::path csv = out() / "chromatogram.csv";
    bool restarted = false, back = false;
    int lampsAfter = 0;
    const int code = runStoppedAfter({"--tcp", address, "--seconds", "600"}, [&](const std::atomic<bool>& over) {
        if (!kvo::test::waitFor([&] { return over.load() || countRows(csv).valued >= 10; }, std::chrono::seconds(60)) ||
            over.load())
            return;
        kvo::sim::tavra::Options options;
        withTavra([&](TavraModel& m) {
            options.powerOnMode = m.modeRecord();
            options.powerOnConfig = m.configRecord();
            options.powerOnChannels = m.channelsRecord();
            options.powerOnSpectrum = m.spectrumRecord();
            return 0;
        });
        options.powerOnLamps = 0;
        m_sim.reset();
        m_sim = std::make_unique<TcpEndpoint>(std::make_unique<TavraModel>(options), address, kTavraPort);
        restarted = true;
        back = kvo::test::waitFor(
                   [&] {
                       const RowCount rows = countRows(csv);
                       return over.load() || (rows.gap && rows.afterGap >= 20);
                   },
                   std::chrono::seconds(60)) &&
               !over.load();
        lampsAfter = withTavra([](TavraModel& m) { return m.lampStatus(0) == kvo::sim::tavra::kLampOn ? 1 : 0; });
    });
    ASSERT_TRUE(restarted) << "the detector never streamed: " << m_stderr;
    EXPECT_TRUE(back) << "the data never came again after the restart: " << m_stderr;
    EXPECT_EQ(code, 4) << m_stderr;
    EXPECT_EQ(lampsAfter, 1) << "the D2 lamp stayed dark";
    const std::string log = readFile(out() / "events.log");
    EXPECT_NE(log.find("was connected again during the run: its method was sent again"), std::string::npos) << log;
}

// At 100 Hz with the link dropped again and again, every sample keeps its
// true time: the run's last samples lie where the instrument measured them,
// counted from its first, each outage a gap of its own length. Dating each
// outage by host times drifted (0.29 s in 5 minutes of a drop every 20 s).
TEST_F(TavraRunTest, SamplesKeepTheirTimeAcrossManyOutages) {
    const std::string address = "127.0.0.134";
    startSimulator(address);
    // The first frames of each link come 40 ms late, queued behind its
    // set-up; the later ones catch up.
    m_sim->faults().set(kvo::sim::parseFaultPlan("delay=40,times=60"));
    const fs::path csv = out() / "chromatogram.csv";
    constexpr std::size_t kDrops = 6, kRowsBetween = 300;  // 3 s of data after each reconnection
    std::size_t drops = 0;
    kvo::sim::Clock::time_point firstRow{};
    const std::string method =
        (fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "tavra" / "highest_rates_method.json").string();
    const int code = runStoppedAfter(
        {"--tcp", address, "--seconds", "600", "--method", method}, [&](const std::atomic<bool>& over) {
            if (!kvo::test::waitFor([&] { return over.load() || countRows(csv).valued > 0; }, std::chrono::seconds(60)))
                return;
            firstRow = kvo::sim::Clock::now();
            for (;;) {
                const bool flowing = kvo::test::waitFor(
                    [&] {
                        const RowCount rows = countRows(csv);
                        return over.load() || (rows.stretches > drops && rows.afterGap >= kRowsBetween);
                    },
                    std::chrono::seconds(60));
                if (!flowing || over.load() || drops == kDrops) return;
                m_sim->faults().dropNow();
                ++drops;
            }
        });
    ASSERT_EQ(drops, kDrops) << m_stderr;
    EXPECT_EQ(code, 4) << m_stderr;

    const Csv chromatogram = readCsv(csv);
    ASSERT_GE(chromatogram.rows.size(), 2u);
    constexpr double kPeriod = 0.01;
    ASSERT_NEAR(chromatogram.rows[1][0] * 60.0, kPeriod, 60.0 * kTimeResolutionMinutes);
    const auto frames = withTavra([](TavraModel& m) { return m.channelFrames(); });
    const kvo::sim::Bytes record = withTavra([](TavraModel& m) { return m.channelsRecord(); });
    kvo::sim::tavra::ChannelSetting a;
    a.sampleNm = static_cast<std::uint16_t>(record[0] | record[1] << 8);
    a.referenceNm = static_cast<std::uint16_t>(record[4] | record[5] << 8);
    a.useReference = (record[8] | record[9] | record[10] | record[11]) != 0;

    // The frames whose values detector A shows in the kWindow rows from row
    // `first`, by their time due on the instrument's clock.
    constexpr std::size_t kWindow = 20;
    auto measuredAt = [&](std::size_t first) {
        std::vector<kvo::sim::Clock::time_point> times;
        for (std::size_t j = 0; j + kWindow <= frames.size(); ++j) {
            bool all = true;
            for (std::size_t w = 0; w < kWindow && all; ++w) {
                const auto& frame = frames[j + w];
                all = frame.sequence == frames[j].sequence + w &&
                      static_cast<float>(chromatogram.rows[first + w][1]) ==
                          kvo::sim::tavra::channelValue(a, static_cast<double>(frame.signalMs) / 1000.0);
            }
            if (all) times.push_back(frames[j].due);
        }
        return times;
    };
    // The first and the last kWindow rows with values (the signals repeat
    // every 10 s: of the frames that match, the one nearest the time looked for).
    auto windowFrom = [&](std::size_t from, int step) {
        std::size_t run = 0;
        for (std::size_t i = from; i < chromatogram.rows.size(); i += static_cast<std::size_t>(step)) {
            run = std::isnan(chromatogram.rows[i][1]) ? 0 : run + 1;
            if (run == kWindow) return step > 0 ? i + 1 - kWindow : i;
        }
        return chromatogram.rows.size();
    };
    auto nearest = [](const std::vector<kvo::sim::Clock::time_point>& times, kvo::sim::Clock::time_point wanted) {
        auto best = times.front();
        for (const auto t : times)
            if (std::chrono::abs(t - wanted) < std::chrono::abs(best - wanted)) best = t;
        return best;
    };
    // A second into the run: where the first samples lie is the run start's
    // matter.
    const std::size_t first = windowFrom(100, 1), last = windowFrom(chromatogram.rows.size() - 1, -1);
    ASSERT_LT(first, chromatogram.rows.size());
    ASSERT_LT(last, chromatogram.rows.size());
    ASSERT_GT(last, first);
    const auto firstTimes = measuredAt(first), lastTimes = measuredAt(last);
    ASSERT_FALSE(firstTimes.empty()) << "the run's first samples are no frames the instrument sent";
    ASSERT_FALSE(lastTimes.empty()) << "the run's last samples are no frames the instrument sent";
    const auto start = nearest(firstTimes, firstRow);
    const auto placed = start + std::chrono::duration_cast<kvo::sim::Clock::duration>(
                                    std::chrono::duration<double>(static_cast<double>(last - first) * kPeriod));
    const double drift = std::chrono::duration<double>(placed - nearest(lastTimes, placed)).count();
    // A loaded machine dates a frame up to some tens of ms off; a clock that
    // sums host intervals drifts about 40 ms an outage.
    EXPECT_LT(std::fabs(drift), 0.1) << "the last samples lie " << drift
                                      << " s from where the instrument measured them, after " << kDrops << " outages";
}

// The samples before the loss are kept: the run is complete with a gap to
// its end, the lost connection named.
TEST_F(TavraRunTest, AConnectionThatNeverComesBackIsAGapToTheEnd) {
    startSimulator("127.0.0.106");
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        m_sim->stop();
    });
    const int code = runInProcess({"--tcp", "127.0.0.106", "--seconds", "7"});
    stopper.join();
    EXPECT_EQ(code, 3) << m_stderr;
    EXPECT_FALSE(readCsv(out() / "chromatogram.csv").rows.empty());
    const std::string log = readFile(out() / "events.log");
    const auto summary = log.find("run complete with gaps: ");
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_NE(log.find("lost the connection to 127.0.0.106:10001", summary), std::string::npos) << log;
}

TEST_F(TavraRunTest, NoInstrumentIsAClearFailure) {
    // Nothing listens at this address.
    const int code = runInProcess({"--tcp", "127.0.0.107", "--seconds", "1"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(m_stderr.find("no instrument answered at 127.0.0.107:10001"), std::string::npos) << m_stderr;
}

TEST_F(TavraRunTest, ARefusedConfigurationIsAClearFailure) {
    startSimulator("127.0.0.108");
    // A configuration node of another class: the module loads none of it.
    CKeyNode config(L"RWConfig");
    config.SetValue(L"ClassName", L"NoSuchConfig");
    const fs::path file = m_folder / "bad-config.json";
    kvo::base::saveKeyTreeFile(file, config);
    const int code = runInProcess({"--tcp", "127.0.0.108", "--config", file.string(), "--seconds", "1"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(m_stderr.find("refused the configuration"), std::string::npos) << m_stderr;
}

TEST_F(TavraRunTest, AConfigurationFileChoosesTheChannels) {
    // The module's own defaults, saved as the station saves configurations,
    // with two Detector channels and no PDA.
    CKeyNode config(L"Config");
    withDetector([&](IDetector* detector) {
        LONG count = -1;
        ASSERT_EQ(detector->GetConfig(1, reinterpret_cast<BYTE*>(&config), &count), S_OK);
    });
    CKeyNode* rw = config.FindChild(L"RWConfig");
    ASSERT_NE(rw, nullptr);
    rw->SetValue(L"Channels", 2L);
    rw->SetValue(L"MathChannels", 0L);
    rw->SetValue(L"EnablePDA", false);
    kvo::base::saveKeyTreeFile(m_folder / "two-channels.json", config);
    startSimulator("127.0.0.110");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.0.110", "--config", (m_folder / "two-channels.json").string(),
                            "--seconds", "2"}),
              0)
        << m_stderr;
    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    EXPECT_EQ(chromatogram.header.size(), 3u) << readFile(out() / "chromatogram.csv").substr(0, 200);
    EXPECT_FALSE(fs::exists(out() / "spectra.csv"));
}

TEST_F(TavraRunTest, AMethodFileGoesToItsSubdeviceClass) {
    // The module's own Detector method, saved under the class's name.
    CKeyNode methods(L"Methods");
    withDetector([&](IDetector* detector) {
        LONG count = -1;
        ASSERT_EQ(detector->GetMethod(1, 0, reinterpret_cast<BYTE*>(methods.AddChild(L"Detector")), &count), S_OK);
    });
    ASSERT_GT(methods.FindChild(L"Detector")->GetChildCount(), 0) << "the module gave an empty method";
    kvo::base::saveKeyTreeFile(m_folder / "method.json", methods);
    startSimulator("127.0.0.111");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.0.111", "--method", (m_folder / "method.json").string(), "--seconds",
                            "1"}),
              0)
        << m_stderr;
    EXPECT_GE(readCsv(out() / "chromatogram.csv").rows.size(), 3u);

    // A file that is no key tree is refused before anything runs.
    std::ofstream(m_folder / "broken.json") << "{\"keytree\": 1, \"root\": ";
    EXPECT_EQ(runInProcess({"--tcp", "127.0.0.111", "--method", (m_folder / "broken.json").string()}), 1);
    EXPECT_NE(m_stderr.find("cannot read the method"), std::string::npos) << m_stderr;
}

// ---- demo mode --------------------------------------------------------------------------

TEST_F(TavraRunTest, DemoModeDeliversDataWithNoSocketOpened) {
    const int before = openSockets();
    std::atomic<bool> done{false};
    std::atomic<int> most{before};
    std::thread watcher([&] {
        while (!done) {
            most = std::max(most.load(), openSockets());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int code = runInProcess({"--demo", "--seconds", "2"});
    done = true;
    watcher.join();
    EXPECT_EQ(code, 0) << m_stderr;
    EXPECT_EQ(most.load(), before) << "a socket was opened in demo mode";
    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    EXPECT_GE(chromatogram.rows.size(), 5u);
}

// ---- the station program --------------------------------------------------------------

class TavraProgramTest : public E2eTest {
protected:
    ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {kStation, "run", "tavra", "--module", kTavraModule, "--out", out().string()});
        ProcessResult result = runProcess(args, {{"KVO_REGISTRY_DIR", m_registry}}, std::chrono::seconds(60));
        EXPECT_FALSE(result.timedOut);
        return result;
    }
    fs::path out() const { return m_folder / "run"; }
};

TEST_F(TavraProgramTest, BundledSimulatorRunWritesAnEvenChromatogram) {
    const ProcessResult result = run({"--seconds", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("bundled simulator at 127.0.2."), std::string::npos) << result.out;
    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 10u);
    expectEvenTimes(chromatogram, chromatogram.rows[1][0] - chromatogram.rows[0][0]);
    EXPECT_GT(chromatogram.rows[1][0], 0.0);
    EXPECT_TRUE(fs::exists(out() / "spectra.csv"));
    EXPECT_TRUE(fs::exists(out() / "events.log"));
    EXPECT_TRUE(fs::exists(out() / "chromatogram.png"));
}

TEST_F(TavraProgramTest, DemoRunWritesAnEvenChromatogram) {
    const ProcessResult result = run({"--demo", "--seconds", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 5u);
    expectEvenTimes(chromatogram, chromatogram.rows[1][0] - chromatogram.rows[0][0]);
}

TEST_F(TavraProgramTest, TwoRunsSideBySideEachGetTheirOwnSimulator) {
    ProcessResult first, second;
    std::thread other([&] {
        second = runProcess({kStation, "run", "tavra", "--module", kTavraModule, "--quiet", "--seconds", "2", "--out",
                             (m_folder / "second").string()},
                            {{"KVO_REGISTRY_DIR", m_registry + "-2"}}, std::chrono::seconds(60));
    });
    first = run({"--seconds", "2", "--quiet"});
    other.join();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
}

TEST_F(TavraProgramTest, UsageErrorsExitWithTwo) {
    const ProcessResult result = run({"--tcp", "127.0.0.109:502"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("fixes the LAN port at 10001"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kvo::e2e
