// The OrvexDAD module driven end to end: `station run orvexdad` in this
// process against the OrvexDAD simulator on a pseudo-terminal and on the
// bundled in-process serial pair, in demo mode, and `station show|report
// orvexdad` as the program with the bundled simulator. The instrument is
// reached only over its serial line, so nothing here binds an address.
//
// The expected values are worked out here from what the simulator sends,
// apart from the module: each stream line's samples decoded and filled in
// between linearly per nm, smoothed line by line with the method's time
// constant (the filter starts from the first line the device ever took).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/orvexdad_model.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/station/commands.h"
#include "module_objects.h"
#include "run_files.h"
#include "show_support.h"
#include "sim_access.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::OrvexDadModel;
namespace odad = kvo::sim::orvexdad;

const std::string kOrvexModule = KVO_ORVEXDAD_MODULE;
const fs::path kOrvexExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "orvexdad";

constexpr double kOrvexLineSeconds = 0.2;  // five stream lines a second
constexpr int kOrvexStep = 4;              // nm between samples, as the module sets it up
constexpr int kOrvexWavelengths[] = {230, 254, 298, 380};
constexpr int kOrvexTimeConstant = 3;      // "1 s": coefficient 2/9
constexpr int kOrvexSliceStart = 240, kOrvexSliceEnd = 260;

// Line k of the stream (at k x 0.2 s) as the host decodes it, one value per
// nm from 200 nm: the samples every kOrvexStep nm, linear between them; an
// over- or under-range sample reads +-5000 at its own nm.
std::vector<double> orvexLineSpectrum(long k) {
    const auto [first, last] = odad::wavelengthRange('H');
    std::vector<double> samples;
    for (int nm = first; nm <= last; nm += kOrvexStep) {
        const std::uint16_t word = odad::sampleWord(odad::absorbanceMau(nm, k * kOrvexLineSeconds));
        const int flag = word >> 14;
        double value = word & 0x1FFF;
        if (word & 0x2000) value = -value;
        samples.push_back(flag == 1 ? 5000.0 : flag == 2 ? -5000.0 : value);
    }
    std::vector<double> perNm;
    for (std::size_t j = 0; j < samples.size(); ++j) {
        if (j > 0)
            for (int m = 1; m < kOrvexStep; ++m)
                perNm.push_back(samples[j - 1] + (samples[j] - samples[j - 1]) * m / kOrvexStep);
        perNm.push_back(samples[j]);
    }
    return perNm;
}

// The host writes its smoothed values to hundredths of a mAU.
constexpr double kOrvexHalfPlace = 0.005 + 1e-9;

// Where the rows of `csv` lie in the smoothed stream: the line that primed
// the filter and the line of the first row, or nullopt when no placing
// explains every value. A row without values is a line the host refused: it
// keeps its place and does not reach the filter. `column(c)` gives the nm of
// data column c (1-based in the rows).
struct OrvexPlacing {
    long primedAt = -1, firstRow = -1;
};
std::optional<OrvexPlacing> placeOrvexRows(const Csv& csv, const std::function<int(std::size_t)>& column) {
    constexpr long kSearch = 120;
    const double a = 2.0 / (10.0 * 1.0 - 1.0);  // 2 / (10 T - 1) for the method's T = 1 s
    const long rows = static_cast<long>(csv.rows.size());
    std::vector<std::vector<double>> raw;
    for (long k = 0; k < 2 * kSearch + rows; ++k) raw.push_back(orvexLineSpectrum(k));
    for (long primed = 0; primed < kSearch; ++primed) {
        std::vector<double> before = raw[primed];  // the filter after line primed + first - 1
        for (long first = 0; first < kSearch; ++first) {
            if (first > 0)
                for (std::size_t i = 0; i < before.size(); ++i)
                    before[i] = a * raw[primed + first][i] + (1.0 - a) * before[i];
            std::vector<double> smooth = before;  // row 0's line taken
            bool all = true;
            for (long r = 0; r < rows && all; ++r) {
                const auto& row = csv.rows[static_cast<std::size_t>(r)];
                const bool refused = std::all_of(row.begin() + 1, row.end(), [](double v) { return std::isnan(v); });
                if (refused) continue;
                if (r > 0)
                    for (std::size_t i = 0; i < smooth.size(); ++i)
                        smooth[i] = a * raw[primed + first + r][i] + (1.0 - a) * smooth[i];
                for (std::size_t c = 1; c < row.size() && all; ++c)
                    all = std::isnan(row[c]) ||
                          std::fabs(row[c] - smooth[static_cast<std::size_t>(column(c) - odad::kFirstNm)]) <=
                              kOrvexHalfPlace;
            }
            if (all) return OrvexPlacing{primed, primed + first};
        }
    }
    return std::nullopt;
}

class OrvexRunTest : public InProcessStationTest {
protected:
    std::string startPty(const std::function<void(OrvexDadModel&)>& configure = nullptr) {
        auto model = std::make_unique<OrvexDadModel>();
        if (configure) configure(*model);
        auto pty = std::make_unique<kvo::sim::PtyEndpoint>(std::move(model));
        const std::string device = pty->slavePath();
        m_sim = std::move(pty);
        return device;
    }

    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        args.insert(args.begin(), {"run", "orvexdad", "--module", kOrvexModule, "--quiet", "--out", m_out.string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stdout = o.str();
        m_stderr = e.str();
        return code;
    }

    // The module's default method with this file's wavelengths, time constant
    // and spectral slice, and with `autozero` the autozero at the run's start.
    fs::path orvexMethod(long timeConstant = kOrvexTimeConstant, bool autozero = false) {
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kOrvexModule, "orvexdad", methods, config);
        CKeyNode* detector = methods.FindChild(L"Detector");
        CKeyNode* pda = methods.FindChild(L"PDADetector");
        EXPECT_TRUE(detector && pda);
        if (!detector || !pda) return {};
        // Both classes carry the common part the device shares.
        for (CKeyNode* node : {detector, pda}) {
            for (int c = 0; c < 4; ++c)
                node->SetValue((std::wstring(L"Wavelength") + wchar_t(L'A' + c)).c_str(), long(kOrvexWavelengths[c]));
            node->SetValue(L"TimeConstant", timeConstant);
            node->SetValue(L"Autozero", autozero ? 1L : 0L);
        }
        pda->SetValue(L"WLStart", long(kOrvexSliceStart));
        pda->SetValue(L"WLEnd", long(kOrvexSliceEnd));
        const fs::path file = m_folder / "orvex-method.json";
        kvo::base::saveKeyTreeFile(file, methods);
        return file;
    }

    std::string log() const { return readFile(m_out / "events.log"); }

    template <class Fn>
    auto withOrvex(Fn fn) {
        return withSimModel<OrvexDadModel>(*m_sim, fn);
    }
    std::size_t linesSent() {
        return withOrvex([](OrvexDadModel& m) { return m.sentLines().size(); });
    }
    // Waits until the stream has sent `lines` lines more than `from`.
    bool waitForLines(std::size_t from, std::size_t lines) {
        return kvo::test::waitFor([&] { return linesSent() >= from + lines; }, std::chrono::seconds(30));
    }
    // A detector behind a device name of its own (a link to its terminal),
    // so that it can be switched off and a new one put there.
    std::string startLinkedPty() {
        m_link = m_folder / "orvex-tty";
        plantLink(startPty());
        return m_link.string();
    }
    void plantLink(const std::string& target) {
        const fs::path fresh = m_folder / "orvex-tty.new";
        fs::remove(fresh);
        fs::create_symlink(target, fresh);
        fs::rename(fresh, m_link);
    }
    // Switches the detector off (its terminal goes away under the host) and
    // after `seconds` a new one on at the same name, set up by `powerOn`.
    // What the one switched off sent is kept in m_sentBefore.
    void restartDetector(double seconds, const std::function<void(OrvexDadModel&)>& powerOn = nullptr) {
        const auto sent = withOrvex([](OrvexDadModel& m) { return m.sentLines(); });
        m_sentBefore.insert(m_sentBefore.end(), sent.begin(), sent.end());
        // The name goes with the detector, as a pulled USB adapter's does: the
        // terminal number it named is free for any other process's terminal.
        plantLink((m_folder / "orvex-tty.unplugged").string());
        m_sim.reset();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        plantLink(startPty(powerOn));
    }

    std::unique_ptr<kvo::sim::Endpoint> m_sim;
    fs::path m_link;
    std::vector<OrvexDadModel::SentLine> m_sentBefore;
    fs::path m_out;
    int m_runs = 0;
    std::string m_stdout, m_stderr;
};

// Every channel value is the smoothed stream at the channel's wavelength,
// one row per line at 5 Hz, each row 0.2 s after the one before; the PDA
// gets exactly the method's slice, each spectrum the smoothed line of the
// same row.
TEST_F(OrvexRunTest, ASerialLineDeliversTheSmoothedStreamAndTheMethodsSlice) {
    const fs::path method = orvexMethod();
    ASSERT_FALSE(method.empty());
    const std::string device = startPty();
    EXPECT_EQ(runInProcess({"--serial", device, "--method", method.string(), "--seconds", "4"}), 0)
        << m_stderr << m_stdout << log();
    EXPECT_NE(log().find("run start: orvexdad on " + device), std::string::npos) << log();

    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_EQ(chromatogram.header.size(), 5u);
    ASSERT_GE(chromatogram.rows.size(), 15u) << "a 4 s run at 5 Hz";
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        ASSERT_NEAR(chromatogram.rows[i][0] * 60.0, i * kOrvexLineSeconds, 60.0 * kTimeResolutionMinutes / 2) << "row " << i;
        for (std::size_t c = 1; c < 5; ++c) ASSERT_FALSE(std::isnan(chromatogram.rows[i][c])) << "row " << i;
    }
    const auto placed = placeOrvexRows(chromatogram, [](std::size_t c) { return kOrvexWavelengths[c - 1]; });
    ASSERT_TRUE(placed) << "the channels are not the smoothed stream at their wavelengths; first row "
                        << chromatogram.rows[0][1] << ", " << chromatogram.rows[0][2];

    const Csv spectra = readCsv(m_out / "spectra.csv");
    ASSERT_EQ(spectra.header.size(), std::size_t(kOrvexSliceEnd - kOrvexSliceStart + 2));
    // The module gives spectra in mAU (its base unit AU, factor 0.001).
    EXPECT_EQ(spectra.header[1], std::to_string(kOrvexSliceStart) + " nm [mAU]");
    EXPECT_EQ(spectra.header.back(), std::to_string(kOrvexSliceEnd) + " nm [mAU]");
    ASSERT_GE(spectra.rows.size(), 15u);
    const auto spectraPlaced = placeOrvexRows(
        spectra, [](std::size_t c) { return kOrvexSliceStart + static_cast<int>(c) - 1; });
    ASSERT_TRUE(spectraPlaced) << "the spectra are not the smoothed stream's slice";
    EXPECT_EQ(spectraPlaced->primedAt, placed->primedAt) << "one filter feeds channels and spectra";
    // Whole mAU from the detector, smoothed: two places, no binary tail.
    for (const char* file : {"chromatogram.csv", "spectra.csv"}) {
        const DecimalPlaces places = mostDecimalPlaces(m_out / file);
        EXPECT_LE(places.most, 2u) << file << ": " << places.cell;
    }
}

// An over-long line (more samples than the host keeps) ahead of every
// stream line is refused whole: no value at the 8191 mAU it carries, the
// run goes on with the true lines.
TEST_F(OrvexRunTest, AnOverlongLineIsRefusedAndNoValueTakenFromIt) {
    const fs::path method = orvexMethod();
    ASSERT_FALSE(method.empty());
    const std::string device = startPty([](OrvexDadModel& m) { m.setOption("overlong", "700"); });
    const int code = runInProcess({"--serial", device, "--method", method.string(), "--seconds", "3"});
    ASSERT_TRUE(code == 0 || code == 3) << code << " " << m_stderr;
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 10u) << log();
    for (const auto& row : chromatogram.rows)
        for (std::size_t c = 1; c < row.size(); ++c)
            if (!std::isnan(row[c])) {
                ASSERT_LT(row[c], 1000.0) << "a value from the over-long line";
            }
}

// Two stream lines damaged in the middle of the run: each is a visible gap
// (an empty cell at its own row), no value is taken from it, and the rows
// after it keep their times, so every value still lies where the stream put it.
TEST_F(OrvexRunTest, DamagedLinesAreGapsAtTheirPlace) {
    const fs::path method = orvexMethod();
    ASSERT_FALSE(method.empty());
    const std::string device = startPty();
    std::thread damage([this] {
        const auto streaming = [this] {
            bool on = false;
            m_sim->withModel(
                [&](kvo::sim::Model& m, kvo::sim::Session&) { on = static_cast<OrvexDadModel&>(m).streaming(); });
            return on;
        };
        if (!kvo::test::waitFor(streaming, std::chrono::seconds(10))) return;
        // A second into the stream; the lines are the only frames then but for a status answer.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        m_sim->faults().set(kvo::sim::parseFaultPlan("bad-crc,times=2"));
    });
    const int code = runInProcess({"--serial", device, "--method", method.string(), "--seconds", "4"});
    damage.join();
    EXPECT_EQ(code, 3) << m_stderr << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 15u);
    std::size_t gaps = 0;
    for (const auto& row : chromatogram.rows) gaps += std::isnan(row[1]) ? 1 : 0;
    EXPECT_GE(gaps, 1u) << "no damaged line became a gap";
    EXPECT_LE(gaps, 2u);
    EXPECT_TRUE(placeOrvexRows(chromatogram, [](std::size_t c) { return kOrvexWavelengths[c - 1]; }))
        << "the rows after a gap do not lie where the stream put them";
}

// A detector whose lines come every 350 ms, slower than the method's five a
// second: each line is the spectrum of its own time, so the rows keep the
// method's 0.2 s and span the whole run, the places between the lines are
// empty cells (at most one between two lines), the loss is told once and
// the run ends with gaps.
TEST_F(OrvexRunTest, SlowLinesAreDatedAsTheyCome) {
    constexpr double kRunSeconds = 6.0;
    const std::string device = startPty([](OrvexDadModel& m) { m.setOption("line-ms", "350"); });
    EXPECT_EQ(runInProcess({"--serial", device, "--seconds", "6"}), 3) << m_stderr << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 2u) << log();
    std::size_t values = 0, run = 0, longestRun = 0;
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        ASSERT_NEAR(chromatogram.rows[i][0] * 60.0, i * kOrvexLineSeconds, 60.0 * kTimeResolutionMinutes / 2)
            << "row " << i;
        const bool gap = std::isnan(chromatogram.rows[i][1]);
        values += gap ? 0 : 1;
        run = gap ? run + 1 : 0;
        if (i > 0 && i + 1 < chromatogram.rows.size()) longestRun = std::max(longestRun, run);
    }
    // Rows for the run's time at 5 Hz, not one per line: 15 s of 350 ms lines
    // were once written as 8.2 s of rows.
    EXPECT_GE(chromatogram.rows.back()[0] * 60.0, kRunSeconds - 1.0) << chromatogram.rows.size() << " rows";
    EXPECT_NEAR(static_cast<double>(values), kRunSeconds / 0.35, 4.0);
    EXPECT_LE(longestRun, 2u) << "more than the places between two lines are empty";
    int told = 0;
    for (const LogLine& line : readEventsLog(m_out / "events.log"))
        told += line.text.find("slower than the method's places every 200 ms") != std::string::npos;
    EXPECT_EQ(told, 1) << log();
}

// The detector freezes behind its open line half a second before the run's
// end: its silence is found only after the end, but the loss is told where
// the lines stopped, and its line is dated there.
TEST_F(OrvexRunTest, ALossFoundAfterTheRunsEndIsToldWhereTheLinesStopped) {
    constexpr double kRunSeconds = 6.0;
    const std::string device = startPty();
    const fs::path csv = m_folder / ("run-" + std::to_string(m_runs + 1)) / "chromatogram.csv";
    std::atomic<bool> done{false}, frozen{false};
    std::thread freeze([&] {
        // The data file is made as the run starts; 27 lines are 5.4 s of it.
        if (!kvo::test::waitFor([&] { return done.load() || fs::exists(csv); }, std::chrono::seconds(30)) ||
            done.load())
            return;
        const std::size_t from = linesSent();
        if (!kvo::test::waitFor([&] { return done.load() || linesSent() >= from + 27; }, std::chrono::seconds(30)) ||
            done.load())
            return;
        m_sim->faults().set(kvo::sim::parseFaultPlan("delay=600000"));
        frozen = true;
    });
    const int code = runInProcess({"--serial", device, "--seconds", "6"});
    done = true;
    freeze.join();
    ASSERT_TRUE(frozen.load()) << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr << log();
    const LogLine* lost = nullptr;
    const std::vector<LogLine> lines = readEventsLog(m_out / "events.log");
    for (const LogLine& line : lines)
        if (line.text.rfind("lost the connection to ", 0) == 0 &&
            line.text.find(" s before the end; not back)") != std::string::npos)
            lost = &line;
    ASSERT_NE(lost, nullptr) << log();
    const double before = std::stod(lost->text.substr(lost->text.rfind('(') + 1));
    EXPECT_GE(before, 0.3) << lost->text;
    EXPECT_LE(before, 1.5) << lost->text;
    EXPECT_LE(lost->minutes * 60.0, kRunSeconds - 0.3) << "the loss is dated after the lines stopped\n" << log();
}

// Lines every 1.5 s never come at all: the status poll finds the stream
// silent (no line for longer than three places) and switches it off and on
// again before its first line, time after time. The run gets no data, and
// says why.
TEST_F(OrvexRunTest, AStreamSlowerThanASilenceBringsNoDataAndSaysWhy) {
    const std::string device = startPty([](OrvexDadModel& m) { m.setOption("line-ms", "1500"); });
    const int code = runInProcess({"--serial", device, "--seconds", "4"});
    const std::string events = log();
    EXPECT_NE(events.find("times in a row and sent no line in the "), std::string::npos) << events;
    // A poll that a loaded machine delays may let a line through; a run
    // without one fails and says so.
    if (readCsv(m_out / "chromatogram.csv").rows.empty()) {
        EXPECT_EQ(code, 1) << m_stderr;
        EXPECT_NE(m_stderr.find("no data arrived"), std::string::npos) << m_stderr;
    } else {
        EXPECT_EQ(code, 3) << m_stderr;
    }
}

// Every connection identifies the detector once: its Connect reads it, and
// the four channels' refreshes of the same connection take it as read (each
// read it again, four identifications more at every reconnection). The
// detector is switched off and on in the run.
TEST_F(OrvexRunTest, EachConnectionIdentifiesTheDetectorOnce) {
    const std::string device = startLinkedPty();
    // Each identification asks the model letter once.
    auto modelReads = [this] {
        return withOrvex([](OrvexDadModel& m) {
            const auto it = m.requestCounts().find("MDr");
            return it == m.requestCounts().end() ? 0u : it->second;
        });
    };
    std::atomic<unsigned> first{0};
    std::atomic<bool> back{false};
    std::thread blip([&] {
        // Two seconds of stream: the first connection's refreshes are done.
        if (!waitForLines(0, 10)) return;
        first = modelReads();
        restartDetector(1.0);
        // The new detector's stream: its connection's refreshes are done.
        back = waitForLines(0, 10);
    });
    const int code = runInProcess({"--serial", device, "--seconds", "10"});
    blip.join();
    ASSERT_TRUE(back.load()) << "the stream did not come back: " << m_stderr << log();
    EXPECT_EQ(code, 3) << m_stderr;
    EXPECT_EQ(first.load(), 1u) << "the first connection";
    EXPECT_EQ(modelReads(), 1u) << "the connection to the detector switched on again";
}

// The method keeps the lamp as it is and zeroes the baseline at the start;
// the detector, lit through the run, is switched off and on in the run and
// comes back with its lamp dark (its power-on state). The reconnection gives
// it the method with the lamp the run had and no autozero in the middle of
// the run, which it tells: its lines come again, and the run's last seconds
// hold them.
TEST_F(OrvexRunTest, ADetectorRestartedWithItsLampDarkGetsTheRunsLampAgain) {
    constexpr double kRunSeconds = 14.0;
    const fs::path method = orvexMethod(kOrvexTimeConstant, true);
    ASSERT_FALSE(method.empty());
    const std::string device = startLinkedPty();
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        if (!waitForLines(0, 10)) return;
        restartDetector(0.5, [](OrvexDadModel& m) { m.setOption("lamp", "off"); });
        restarted = true;
    });
    const int code = runInProcess({"--serial", device, "--method", method.string(), "--seconds", "14"});
    power.join();
    ASSERT_TRUE(restarted.load()) << "the detector never streamed: " << m_stderr << log();
    EXPECT_EQ(code, 3) << m_stderr;
    EXPECT_TRUE(withOrvex([](OrvexDadModel& m) { return m.lampOn(); })) << "the restore left the run's lamp dark\n"
                                                                         << log();
    EXPECT_NE(log().find("during the run: its method was sent again to "), std::string::npos) << log();
    EXPECT_NE(log().find(" without the run start's autozero"), std::string::npos) << log();
    EXPECT_EQ(withOrvex([](OrvexDadModel& m) { return m.autozeros(); }), 0) << "an autozero in the middle of the run";
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    int lastReadings = 0;
    for (const auto& row : chromatogram.rows)
        if (row[0] * 60.0 >= kRunSeconds - 2.0 && !std::isnan(row[1])) ++lastReadings;
    EXPECT_GE(lastReadings, 5) << "no readings in the run's last 2 s\n" << log();
}

// The detector switched off for a second and on again eight times in a run:
// each outage is gap places at its own time, so the lines after the last one
// lie where the detector sent them, as the first ones do. Where the lines
// queue on the link and the first after a restart does not, each restart
// once moved every later line earlier by the queue's delay (0.06 s a restart
// against a detector killed every 20 s). Without smoothing a row's values
// tell its line: on the signal's flanks each line has values of its own.
TEST_F(OrvexRunTest, LinesKeepTheirTimeThroughRepeatedOutages) {
    constexpr int kOutages = 8;
    const fs::path method = orvexMethod(0);  // "0.3 s": every line as it came
    ASSERT_FALSE(method.empty());
    const std::string device = startLinkedPty();
    // The restarted detectors' lines queue 100 ms on the link, but the first
    // one or two of each stream find it empty.
    const auto queue = [this] { m_sim->faults().set(kvo::sim::parseFaultPlan("delay=100")); };
    std::atomic<int> outages{0};
    std::thread blips([&] {
        // Seven seconds of stream first: the run's first rows pass a peak.
        if (!waitForLines(0, 35)) return;
        for (int i = 0; i < kOutages; ++i) {
            restartDetector(1.0);
            if (!waitForLines(0, 1)) return;
            queue();
            ++outages;
            // Two seconds of the new detector's stream.
            if (!waitForLines(0, 10)) return;
        }
    });
    const int code = runInProcess({"--serial", device, "--method", method.string(), "--seconds", "55"});
    blips.join();
    // Under a sanitizer each reconnection takes longer and fewer outages fit
    // in the run; the build users run has room for all of them.
    const int needed = kvo::test::timeFactor() > 1.0 ? 2 : kOutages;
    ASSERT_GE(outages.load(), needed) << "the run ended before the outages: " << m_stderr << log();
    EXPECT_EQ(code, 3) << m_stderr;
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    std::vector<OrvexDadModel::SentLine> sent = m_sentBefore;
    const auto last = withOrvex([](OrvexDadModel& m) { return m.sentLines(); });
    sent.insert(sent.end(), last.begin(), last.end());
    ASSERT_FALSE(sent.empty());

    // Each line sent: its values at the channels' wavelengths.
    std::vector<std::array<double, 4>> values;
    for (const auto& line : sent) {
        const std::vector<double> spectrum = orvexLineSpectrum(std::lround(line.seconds / kOrvexLineSeconds));
        std::array<double, 4> at{};
        for (std::size_t c = 0; c < 4; ++c)
            at[c] = spectrum[static_cast<std::size_t>(kOrvexWavelengths[c] - odad::kFirstNm)];
        values.push_back(at);
    }
    // Where each row's line was sent against the row's time (s): one value
    // for every line its values could be.
    auto offsets = [&](const std::vector<double>& row) {
        std::vector<double> found;
        for (std::size_t j = 0; j < sent.size(); ++j) {
            bool same = true;
            for (std::size_t c = 0; c < 4 && same; ++c) same = std::fabs(values[j][c] - row[c + 1]) < 1e-6;
            if (same)
                found.push_back(std::chrono::duration<double>(sent[j].at - sent.front().at).count() - row[0] * 60.0);
        }
        return found;
    };
    // The stretches of rows between the outages' gaps.
    std::vector<std::vector<std::size_t>> stretches(1);
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        if (std::isnan(chromatogram.rows[i][1])) {
            if (!stretches.back().empty()) stretches.emplace_back();
        } else {
            stretches.back().push_back(i);
        }
    }
    if (stretches.back().empty()) stretches.pop_back();
    ASSERT_GE(stretches.size(), static_cast<std::size_t>(outages.load() + 1)) << "fewer stretches than outages\n" << log();

    // Before the first outage: the offset most rows share is the true one.
    std::vector<std::vector<double>> firstOffsets;
    for (const std::size_t i : stretches.front()) firstOffsets.push_back(offsets(chromatogram.rows[i]));
    double truth = 0.0;
    std::size_t agreeing = 0;
    for (const auto& row : firstOffsets)
        for (const double o : row) {
            std::size_t n = 0;
            for (const auto& other : firstOffsets)
                n += std::any_of(other.begin(), other.end(), [&](double p) { return std::fabs(p - o) < 0.05; });
            if (n > agreeing) {
                agreeing = n;
                truth = o;
            }
        }
    ASSERT_GE(agreeing, 5u) << "the first rows are not the simulator's lines";

    // Each stretch after an outage: how far its rows lie from their lines'
    // true time (the median of the rows whose line is the only one near).
    std::ostringstream seen;
    double lastError = 0.0;
    std::size_t lastTold = 0;
    for (const auto& stretch : stretches) {
        std::vector<double> errors;
        for (const std::size_t i : stretch) {
            std::vector<double> near;
            for (const double o : offsets(chromatogram.rows[i]))
                if (std::fabs(o - truth) < 2.0) near.push_back(o - truth);
            if (near.size() == 1) errors.push_back(near.front());
        }
        if (errors.empty()) {
            seen << " (none)";
            lastTold = 0;
            continue;
        }
        std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
        lastError = errors[errors.size() / 2];
        lastTold = errors.size();
        seen << " " << lastError;
    }
    ASSERT_GE(lastTold, 3u) << "too few rows after the last outage tell their line:" << seen.str();
    // Within half a place and the arrivals' jitter; a drift of 0.045 s a
    // restart ends 0.36 s off.
    EXPECT_LT(std::fabs(lastError), 0.2) << "seconds off after each outage:" << seen.str() << "\n" << log();
}

// A detector without the half-width command refuses `#HFw`: the run records
// with the method sent, told once that the setting was refused (on the
// terminal too, under --quiet: the spectra lack it), and the refused
// setting goes once, neither again at once nor at every poll.
TEST_F(OrvexRunTest, ARefusedHalfWidthIsToldAndTheMethodGoes) {
    const std::string device = startPty([](OrvexDadModel& m) { m.setOption("refuse", "HFw"); });
    const int code = runInProcess({"--serial", device, "--seconds", "3"});
    EXPECT_EQ(code, 0) << m_stderr << log();
    EXPECT_EQ(m_stderr.find("was not sent"), std::string::npos) << m_stderr;
    EXPECT_GE(readCsv(m_out / "chromatogram.csv").rows.size(), 10u) << log();
    const std::string events = log();
    const std::string told = "The detector refused its spectral setting #HFw04";
    const std::size_t at = events.find(told);
    EXPECT_NE(at, std::string::npos) << events;
    EXPECT_EQ(events.find(told, at + 1), std::string::npos) << "told once: " << events;
    const std::size_t onTerminal = m_stderr.find("station: " + told);
    EXPECT_NE(onTerminal, std::string::npos) << m_stderr;
    EXPECT_EQ(m_stderr.find(told, onTerminal + told.size()), std::string::npos) << "told once: " << m_stderr;
    const unsigned sends = withOrvex([](OrvexDadModel& m) {
        const auto it = m.requestCounts().find("HFw");
        return it == m.requestCounts().end() ? 0u : it->second;
    });
    EXPECT_EQ(sends, 1u);
}

// An instrument that refuses its identification is told before the run
// begins, with the command it refused and its answer.
TEST_F(OrvexRunTest, ARefusedIdentificationIsToldBeforeTheRun) {
    const std::string device = startPty([](OrvexDadModel& m) { m.setOption("refuse", "DTr"); });
    EXPECT_EQ(runInProcess({"--serial", device, "--seconds", "4"}), 1) << m_stderr;
    EXPECT_NE(m_stderr.find("could not be identified: #DTr refused: the instrument answered \"DTrERR\""),
              std::string::npos)
        << m_stderr;
}

// An error bit the instrument raises reaches events.log once, with its text.
TEST_F(OrvexRunTest, AnInstrumentErrorReachesTheEventsLog) {
    const std::string device = startPty();
    std::thread raise([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        m_sim->withModel(
            [](kvo::sim::Model& m, kvo::sim::Session&) { static_cast<OrvexDadModel&>(m).setErrorBit(4, true); });
    });
    const int code = runInProcess({"--serial", device, "--seconds", "4"});
    raise.join();
    EXPECT_NE(code, 2) << m_stderr;
    std::vector<std::string> errors;
    for (const LogLine& line : readEventsLog(m_out / "events.log"))
        if (line.kind == "error" && line.source != "station") errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u) << log() << m_stdout << m_stderr;
    // Bit 4 is the instrument's lamp-ignition failure: its line, with the text after it.
    EXPECT_EQ(errors.front().rfind("ERR0 bit4: ", 0), 0u) << errors.front();
    EXPECT_NE(errors.front().find("lamp ignition"), std::string::npos) << errors.front();
}

// The bundled simulator sits on an in-process serial pair behind a COM port
// of its own: rows at 5 Hz with every value there.
TEST_F(OrvexRunTest, TheBundledSimulatorRunsOverTheSerialPair) {
    EXPECT_EQ(runInProcess({"--sim", "--seconds", "3"}), 0) << m_stderr << m_stdout;
    EXPECT_NE(log().find("run start: orvexdad on the bundled simulator on COM"), std::string::npos) << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 10u);
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        ASSERT_NEAR(chromatogram.rows[i][0] * 60.0, i * kOrvexLineSeconds, 60.0 * kTimeResolutionMinutes / 2) << "row " << i;
        for (std::size_t c = 1; c < chromatogram.rows[i].size(); ++c)
            ASSERT_FALSE(std::isnan(chromatogram.rows[i][c])) << "row " << i;
    }
    // A second run in the same process gets a pair (and a COM port) again.
    ASSERT_EQ(runInProcess({"--sim", "--seconds", "1"}), 0) << m_stderr << log();
}

// Demo mode: the module simulates the lamp and the spectrum its monitors
// show, but parses no stream, so a demo run records no rows; that is the
// module's demo, said in events.log, not a failed run.
TEST_F(OrvexRunTest, DemoModeRecordsNoRowsAndSaysWhy) {
    EXPECT_EQ(runInProcess({"--demo", "--seconds", "2"}), 0) << m_stderr;
    EXPECT_TRUE(readCsv(m_out / "chromatogram.csv").rows.empty());
    EXPECT_NE(log().find("the orvexdad module sends no data in demo mode"), std::string::npos) << log();
}

// No LAN on this instrument: --tcp is a usage error, not a connection attempt.
TEST_F(OrvexRunTest, ThereIsNoLanConnection) {
    EXPECT_EQ(runInProcess({"--tcp", "127.0.3.1", "--seconds", "1"}), 2);
    EXPECT_NE(m_stderr.find("has no LAN connection"), std::string::npos) << m_stderr;
}

TEST_F(OrvexRunTest, TheExamplesAreTheModulesOwnDefaults) {
    expectExamplesAreModuleDefaults(kOrvexModule, "orvexdad", kOrvexExamples, m_folder / "examples");
    ASSERT_EQ(runInProcess({"--sim", "--method", (kOrvexExamples / "method.json").string(), "--config",
                            (kOrvexExamples / "config.json").string(), "--seconds", "1"}),
              0)
        << m_stderr;
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowOrvex : public StationCommandTest {
protected:
    ShowOrvex() : StationCommandTest("orvexdad", KVO_ORVEXDAD_MODULE) {}
};

TEST_F(ShowOrvex, EveryWindowComesUpAndIsPhotographed) {
    for (const char* window : {"monitor", "method", "config", "scan", "about"}) {
        const fs::path png = file((std::string(window) + ".png").c_str());
        const ProcessResult r = show({window, "--settle", "1500", "--out", png.string()});
        EXPECT_EQ(r.exitCode, 0) << window << ": " << r.err;
        if (r.exitCode != 0) continue;
        Png picture(png);
        ASSERT_TRUE(picture.ok()) << window;
        EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << window << " is blank";
    }
    for (const char* window : {"method", "monitor", "config"}) {
        const fs::path pda = file((std::string("pda-") + window + ".png").c_str());
        const ProcessResult r = show({window, "--subdevice", "pda", "--out", pda.string()});
        EXPECT_EQ(r.exitCode, 0) << window << ": " << r.err;
        if (r.exitCode == 0) {
            EXPECT_TRUE(Png(pda).ok()) << window;
        }
    }
}

TEST_F(ShowOrvex, TheMethodPrintsAndTheScanHasNoDocument) {
    for (const char* subdevice : {"channel", "pda"}) {
        const fs::path png = file((std::string(subdevice) + "-method.png").c_str());
        const ProcessResult r = report({"method", "--subdevice", subdevice, "--out", png.string()});
        EXPECT_EQ(r.exitCode, 0) << subdevice << ": " << r.err;
        if (r.exitCode != 0) continue;
        Png picture(png);
        ASSERT_TRUE(picture.ok()) << subdevice;
        EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << subdevice << " is blank";
    }
    // The intensity scan dialog shows a graph and saves nothing: the
    // station says so rather than writing an empty document.
    const ProcessResult r = report({"scan", "--out", file("scan.rtf").string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("Save To File"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("scan.rtf")));
}

}  // namespace
}  // namespace kvo::e2e
