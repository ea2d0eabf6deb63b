// The UlmarDAD module driven end to end: `station run ulmardad` in this
// process against the UlmarDAD simulator on a pseudo-terminal and on the
// bundled in-process serial pair, in demo mode, and `station show|report
// ulmardad` as the program with the bundled simulator. The instrument is
// reached only over its serial line, so nothing here binds an address.
//
// The expected values are worked out here from what the simulator sends,
// apart from the module: the simulator's own stream line at each line's
// signal time, its items read back as the instrument's hundredths of a mAU,
// a range digit 1 or 2 standing for +-5000 mAU.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/ulmardad_model.h"
#include "kvo/station/commands.h"
#include "module_objects.h"
#include "run_files.h"
#include "show_support.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::UlmarDadModel;

const std::string kUlmarModule = KVO_ULMARDAD_MODULE;
const fs::path kUlmarExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "ulmardad";

constexpr double kUlmarRangeMau = 5000.0;

// The values of a stream line as its items say: the signed number of
// characters 1-7 of each 10-character item in 0.01 mAU, or +-5000 mAU when
// its last character flags the range.
std::vector<double> ulmarLineValues(const std::string& line) {
    std::vector<double> values;
    for (std::size_t p = 3; p + 10 <= line.size(); p += 10) {
        double value = std::stol(line.substr(p + 1, 7)) * 0.01;
        if (line[p + 9] == '1') value = kUlmarRangeMau;
        if (line[p + 9] == '2') value = -kUlmarRangeMau;
        values.push_back(value);
    }
    return values;
}

// The stream line number (from 1) of the chromatogram's first row, when
// every value of every row is that of the line `first + row` the simulator
// built; an empty row is a line the host refused and keeps its place.
std::optional<long> placeUlmarRows(const Csv& csv, UlmarDadModel& model) {
    constexpr long kSearch = 1200;  // two minutes of lines at 10 Hz
    const double period = std::chrono::duration<double>(model.period()).count();
    const long rows = static_cast<long>(csv.rows.size());
    for (long first = 1; first < kSearch; ++first) {
        bool all = true;
        for (long r = 0; r < rows && all; ++r) {
            const auto& row = csv.rows[static_cast<std::size_t>(r)];
            const std::vector<double> sent = ulmarLineValues(model.streamLine(static_cast<double>(first + r) * period));
            if (sent.size() + 1 != row.size()) return std::nullopt;
            for (std::size_t c = 1; c < row.size() && all; ++c)
                all = std::isnan(row[c]) || std::fabs(row[c] - sent[c - 1]) < 1e-9;
        }
        if (all) return first;
    }
    return std::nullopt;
}

// The simulator with some of its stream lines damaged on the wire: counted
// from the first, a line in `cut` loses its second half and its line feed
// (so that the next line is glued to it), a line in `overlong` comes with
// items of +4999.99 mAU behind its own. Everything else is the model's.
class DamagingUlmarModel : public kvo::sim::Model {
public:
    std::set<int> cut, overlong;
    UlmarDadModel inner;

    std::string name() const override { return inner.name(); }
    void reset() override { inner.reset(); }
    void onBytes(kvo::sim::ByteView data, kvo::sim::Session& session) override {
        Damaging link(*this, session);
        inner.onBytes(data, link);
    }
    std::chrono::milliseconds tickInterval() const override { return inner.tickInterval(); }
    void tick(kvo::sim::Session& session) override {
        Damaging link(*this, session);
        inner.tick(link);
    }
    std::optional<kvo::sim::Clock::time_point> nextTickDue(kvo::sim::Clock::time_point now) const override {
        return inner.nextTickDue(now);
    }
    void onHostLines(kvo::sim::HostLines lines, kvo::sim::Session& session) override {
        inner.onHostLines(lines, session);
    }
    int damaged() const { return damaged_; }

private:
    class Damaging : public kvo::sim::Session {
    public:
        Damaging(DamagingUlmarModel& owner, kvo::sim::Session& link) : owner_(owner), link_(link) {}
        void send(kvo::sim::ByteView frame) override {
            std::string line = kvo::sim::asString(frame);
            if (line.rfind("ABs", 0) == 0 && line != "ABsERR\n") {
                const int n = ++owner_.lines_;
                if (owner_.cut.count(n)) {
                    line = line.substr(0, line.size() / 2);
                    ++owner_.damaged_;
                } else if (owner_.overlong.count(n)) {
                    line.pop_back();
                    for (char letter : {'A', 'B', 'C', 'D', 'A', 'B', 'C', 'D'}) line += std::string(1, letter) + "+499999:0";
                    line += "\n";
                    ++owner_.damaged_;
                }
            }
            link_.send(kvo::sim::asBytes(line));
        }
        void setModemLines(kvo::sim::ModemLines lines) override { link_.setModemLines(lines); }
        kvo::sim::ModemLines modemLines() const override { return link_.modemLines(); }
        kvo::sim::HostLines hostLines() const override { return link_.hostLines(); }
        bool instrumentError() override { return link_.instrumentError(); }
        kvo::sim::LinkKind link() const override { return link_.link(); }
        kvo::sim::Clock::time_point now() const override { return link_.now(); }
        void log(std::string_view text) override { link_.log(text); }

    private:
        DamagingUlmarModel& owner_;
        kvo::sim::Session& link_;
    };

    int lines_ = 0;
    int damaged_ = 0;
};

// One detector behind a serial line that can be pulled and plugged in
// again: each plug is a new endpoint around this model, which hands
// everything to the one instrument, so the instrument keeps what it holds.
// It counts the host's status requests since the plug.
class PluggedUlmarModel : public kvo::sim::Model {
public:
    explicit PluggedUlmarModel(std::shared_ptr<UlmarDadModel> instrument) : instrument(std::move(instrument)) {}

    std::string name() const override { return instrument->name(); }
    void reset() override { instrument->reset(); }
    void onBytes(kvo::sim::ByteView data, kvo::sim::Session& session) override {
        std::string bytes = kvo::sim::asString(data);
        // A rate write the instrument does not take: it answers "???ERR".
        for (std::size_t at = bytes.find("#SFw"); refuseRate && at != std::string::npos; at = bytes.find("#SFw", at))
            bytes[at + 3] = 'q';
        received += bytes;
        for (std::size_t at = received.find("#STr"); at != std::string::npos; at = received.find("#STr", at + 4))
            ++statusReads;
        received = received.size() > 4 ? received.substr(received.size() - 4) : received;
        instrument->onBytes(kvo::sim::asBytes(bytes), session);
    }
    std::chrono::milliseconds tickInterval() const override { return instrument->tickInterval(); }
    void tick(kvo::sim::Session& session) override { instrument->tick(session); }
    std::optional<kvo::sim::Clock::time_point> nextTickDue(kvo::sim::Clock::time_point now) const override {
        return instrument->nextTickDue(now);
    }
    void onHostLines(kvo::sim::HostLines lines, kvo::sim::Session& session) override {
        instrument->onHostLines(lines, session);
    }

    std::shared_ptr<UlmarDadModel> instrument;
    int statusReads = 0;
    bool refuseRate = false;

private:
    std::string received;
};

class UlmarRunTest : public InProcessStationTest {
protected:
    // The simulator on a pseudo-terminal; `damage` names the stream lines to
    // damage (none: the plain model).
    std::string startPty(const std::function<void(DamagingUlmarModel&)>& damage = nullptr) {
        auto model = std::make_unique<DamagingUlmarModel>();
        if (damage) damage(*model);
        auto pty = std::make_unique<kvo::sim::PtyEndpoint>(std::move(model));
        const std::string device = pty->slavePath();
        m_sim = std::move(pty);
        return device;
    }
    void withUlmar(const std::function<void(DamagingUlmarModel&)>& fn) {
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { fn(static_cast<DamagingUlmarModel&>(m)); });
    }

    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        args.insert(args.begin(), {"run", "ulmardad", "--module", kUlmarModule, "--quiet", "--out", m_out.string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stdout = o.str();
        m_stderr = e.str();
        return code;
    }

    std::string log() const { return readFile(m_out / "events.log"); }

    std::unique_ptr<kvo::sim::Endpoint> m_sim;
    fs::path m_out;
    int m_runs = 0;
    std::string m_stdout, m_stderr;
};

// Four channels of model A, one row per stream line at the method's 10 Hz,
// each row 0.1 s after the one before, every value the simulator's line at
// that row's place scaled to mAU.
TEST_F(UlmarRunTest, ASerialLineDeliversTheAbsorbanceTheDetectorSent) {
    const std::string device = startPty();
    EXPECT_EQ(runInProcess({"--serial", device, "--seconds", "3"}), 0) << m_stderr << m_stdout << log();
    EXPECT_NE(log().find("run start: ulmardad on " + device), std::string::npos) << log();

    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_EQ(chromatogram.header.size(), 5u);
    ASSERT_GE(chromatogram.rows.size(), 20u) << "a 3 s run at 10 Hz";
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        ASSERT_NEAR(chromatogram.rows[i][0] * 60.0, i * 0.1, 60.0 * kTimeResolutionMinutes / 2) << "row " << i;
        for (std::size_t c = 1; c < 5; ++c) ASSERT_FALSE(std::isnan(chromatogram.rows[i][c])) << "row " << i;
    }
    std::optional<long> first;
    withUlmar([&](DamagingUlmarModel& m) {
        EXPECT_EQ(m.inner.rate(), 10);
        first = placeUlmarRows(chromatogram, m.inner);
    });
    EXPECT_TRUE(first) << "the rows are not the simulator's lines; first row " << chromatogram.rows[0][1] << ", "
                       << chromatogram.rows[0][2];
    EXPECT_FALSE(fs::exists(m_out / "spectra.csv")) << "the module has no spectral channel";
}

// A line cut before its line feed (glued to the next one) and an over-long
// line: the cut line keeps what came whole of it (channel A) and is empty in
// the other channels at its own place, the line glued to it comes whole, the
// over-long line gives its own items and nothing of what follows them (no
// 4999.99 mAU), and the rows after them keep their times.
TEST_F(UlmarRunTest, CutAndOverlongLinesKeepWhatCameWhole) {
    const std::string device = startPty([](DamagingUlmarModel& m) {
        m.cut = {25};
        m.overlong = {32};
    });
    const int code = runInProcess({"--serial", device, "--seconds", "5"});
    int damaged = 0;
    withUlmar([&](DamagingUlmarModel& m) { damaged = m.damaged(); });
    ASSERT_EQ(damaged, 2) << "the run ended before the simulator damaged its lines";
    EXPECT_EQ(code, 3) << m_stderr << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 35u);
    std::vector<std::size_t> gaps;
    for (std::size_t r = 0; r < chromatogram.rows.size(); ++r) {
        const auto& row = chromatogram.rows[r];
        const auto empty = std::count_if(row.begin() + 1, row.end(), [](double v) { return std::isnan(v); });
        if (empty > 0) gaps.push_back(r);
        for (std::size_t c = 1; c < row.size(); ++c) EXPECT_FALSE(row[c] == 4999.99) << "a value from the over-long line";
    }
    // The cut line alone has empty places: B to D, its A item came whole.
    ASSERT_EQ(gaps.size(), 1u) << log();
    const auto& cut = chromatogram.rows[gaps[0]];
    ASSERT_EQ(cut.size(), 5u);
    EXPECT_FALSE(std::isnan(cut[1]));
    for (std::size_t c = 2; c < cut.size(); ++c) EXPECT_TRUE(std::isnan(cut[c])) << c;
    withUlmar([&](DamagingUlmarModel& m) {
        EXPECT_TRUE(placeUlmarRows(chromatogram, m.inner)) << "the rows after a gap do not lie where the lines put them";
    });
}

// An error bit the instrument raises reaches events.log once, with its text.
TEST_F(UlmarRunTest, AnInstrumentErrorReachesTheEventsLog) {
    const std::string device = startPty();
    std::thread raise([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        withUlmar([](DamagingUlmarModel& m) { m.inner.setErrorBit(4, true); });
    });
    const int code = runInProcess({"--serial", device, "--seconds", "4"});
    raise.join();
    EXPECT_NE(code, 2) << m_stderr;
    std::vector<std::string> errors;
    for (const LogLine& line : readEventsLog(m_out / "events.log"))
        if (line.kind == "error" && line.source != "station") errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u) << log() << m_stdout << m_stderr;
    EXPECT_EQ(errors.front(), "ERR0 bit4: Fourth cycle of lamp ignition fails.");
}

// A run with the lamp-on method at 5 Hz during which the cable is pulled and
// plugged in again, on the same detector (it kept what it holds) or on a new
// one (it was switched off and on meanwhile). `beforeBlip` acts on the
// detector once it streamed the method's rate for a second.
class UlmarBlipTest : public UlmarRunTest {
protected:
    struct Blip {
        int code = -1;
        bool blipped = false;
        std::shared_ptr<UlmarDadModel> before, after;
    };
    // With `refuseRate` the restarted detector refuses the method's rate
    // until it was polled a while after the reconnection. The run lasts
    // `seconds`. The method's lamp is `lampState` (1 on, 0 kept as it is),
    // its autozero at the start `autozero`; `powerOn` sets up the restarted
    // detector before it is plugged in.
    Blip runWithBlip(bool restart, const std::function<void(UlmarDadModel&)>& beforeBlip, double rate = 5.0,
                     bool refuseRate = false, int seconds = 12, long lampState = 1, bool autozero = false,
                     const std::function<void(UlmarDadModel&)>& powerOn = nullptr) {
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kUlmarModule, "ulmardad", methods, config);
        CKeyNode* detector = methods.FindChild(L"Detector");
        if (!detector) return {};
        detector->SetValue(L"LampState", lampState);
        detector->SetValue(L"Autozero", autozero ? 1L : 0L);
        detector->SetValue(L"MET_DBTREE_dRate", rate);
        const fs::path method = m_folder / "lamp-on-method.json";
        kvo::base::saveKeyTreeFile(method, methods);
        // The station opens the line by a name that stays while each plug is
        // a new pseudo-terminal.
        Blip blip;
        blip.before = blip.after = std::make_shared<UlmarDadModel>();
        const fs::path line = m_folder / "ulmar-line";
        auto pointLine = [&](const fs::path& target) {
            const fs::path next = m_folder / "ulmar-line.next";
            fs::create_symlink(target, next);
            fs::rename(next, line);
        };
        auto plug = [&](std::shared_ptr<UlmarDadModel> instrument, bool refusing) {
            auto model = std::make_unique<PluggedUlmarModel>(instrument);
            model->refuseRate = refusing;
            auto pty = std::make_unique<kvo::sim::PtyEndpoint>(std::move(model));
            pointLine(pty->slavePath());
            m_sim = std::move(pty);
        };
        auto withPlugged = [&](const std::function<void(PluggedUlmarModel&)>& fn) {
            m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { fn(static_cast<PluggedUlmarModel&>(m)); });
        };
        plug(blip.before, false);
        std::atomic<bool> blipped{false};
        std::thread operatorThread([&] {
            const bool streaming = kvo::test::waitFor(
                [&] {
                    bool going = false;
                    withPlugged([&](PluggedUlmarModel& m) {
                        going = m.instrument->rate() == static_cast<int>(rate) && m.instrument->streaming() &&
                                m.instrument->signalSeconds() > 1.0;
                    });
                    return going;
                },
                std::chrono::seconds(30));
            if (!streaming) return;
            withPlugged([&](PluggedUlmarModel& m) { beforeBlip(*m.instrument); });
            // Unplugged, the name leads nowhere: the terminal number it named
            // is free for any other process's terminal.
            pointLine(m_folder / "ulmar-line.unplugged");
            m_sim.reset();
            if (restart) {
                blip.after = std::make_shared<UlmarDadModel>();
                if (powerOn) powerOn(*blip.after);
            }
            plug(blip.after, refuseRate);
            // Connected again, and polled there a while.
            blipped = kvo::test::waitFor(
                [&] {
                    int reads = 0;
                    withPlugged([&](PluggedUlmarModel& m) { reads = m.statusReads; });
                    return reads >= 4;
                },
                std::chrono::seconds(30));
            withPlugged([](PluggedUlmarModel& m) { m.refuseRate = false; });
        });
        blip.code = runInProcess(
            {"--serial", line.string(), "--method", method.string(), "--seconds", std::to_string(seconds)});
        operatorThread.join();
        // The simulated line ends before its instruments are read: it may
        // still be taking what the station sent last.
        m_sim.reset();
        blip.blipped = blipped.load();
        return blip;
    }
    static std::string actionText(const UlmarDadModel& instrument) {
        std::string text;
        for (const kvo::sim::ulmardad::Action& a : instrument.actions())
            text += kvo::sim::ulmardad::actionLine(a) + "\n";
        return text;
    }
};

// The lamp goes dark during the run by no command of this station (the
// detector's own keys, or a power-on with its settings otherwise the
// method's), then the link drops for a moment. The detector does not show
// the run's lamp, so the reconnection gives it the method again with its
// lamp lit; a lamp this station's monitor switched off is the kept state
// (the detector protocol's wire tests).
TEST_F(UlmarBlipTest, ALampDarkByNoCommandOfTheStationIsLitAgainAfterABlip) {
    // Switched off at the detector itself.
    const Blip blip = runWithBlip(false, [](UlmarDadModel& m) { m.answer("#LPwF"); });
    ASSERT_TRUE(blip.blipped) << "the detector was not polled again after the blip: " << m_stderr << log();
    EXPECT_NE(blip.code, 1) << m_stderr;
    EXPECT_NE(blip.code, 2) << m_stderr;
    bool off = false, relit = false;
    for (const kvo::sim::ulmardad::Action& a : blip.after->actions()) {
        if (a.command == "LPwF") off = true;
        else if (off && a.command == "LPwT") relit = true;
    }
    EXPECT_TRUE(off) << actionText(*blip.after);
    EXPECT_TRUE(relit) << "the reconnection left the run's lamp dark\n" << actionText(*blip.after);
    EXPECT_NE(log().find("restored after"), std::string::npos) << "no reconnection seen: " << log();
    EXPECT_NE(log().find("during the run: its method was sent again to "), std::string::npos) << log();
}

// The method keeps the lamp as it is and zeroes the baseline at the start;
// the detector, lit through the run, is switched off and on in the run and
// comes back with its lamp dark (its power-on state). The reconnection gives
// it the method once, with the lamp the run had, and no autozero in the
// middle of the run, which it tells: the detector streams the method again
// to the run's end.
TEST_F(UlmarBlipTest, ADetectorRestartedWithItsLampDarkGetsTheRunsLampAgain) {
    constexpr int kRunSeconds = 14;
    const Blip blip = runWithBlip(true, [](UlmarDadModel&) {}, 5.0, false, kRunSeconds, 0L, true,
                                  [](UlmarDadModel& m) { m.setOption("lamp", "off"); });
    ASSERT_TRUE(blip.blipped) << "the detector was not polled again after the restart: " << m_stderr << log();
    EXPECT_EQ(blip.code, 3) << m_stderr;
    const std::string actions = actionText(*blip.after);
    EXPECT_TRUE(blip.after->lampOn()) << actions;
    int rateWrites = 0, autozeros = 0;
    for (const kvo::sim::ulmardad::Action& a : blip.after->actions()) {
        if (a.command.rfind("SFw", 0) == 0) ++rateWrites;
        if (a.command.rfind("ZRw", 0) == 0) ++autozeros;
    }
    EXPECT_EQ(rateWrites, 1) << "one method write per restart\n" << actions;
    EXPECT_EQ(autozeros, 0) << "an autozero in the middle of the run\n" << actions;
    EXPECT_NE(log().find("the run was resumed on Detector (channel 0) without the run start's autozero"), std::string::npos)
        << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    int lastReadings = 0;
    for (const auto& row : chromatogram.rows)
        if (row[0] * 60.0 >= kRunSeconds - 2.0 && !std::isnan(row[1])) ++lastReadings;
    EXPECT_GE(lastReadings, 5) << "no readings in the run's last 2 s\n" << log();
}

// The detector was switched off and on while the link was down: it streams
// at its power-on 10 Hz until the reconnection gives it the method's 5 Hz
// again.
TEST_F(UlmarBlipTest, ADetectorRestartedInTheRunGetsItsMethodAgain) {
    const Blip blip = runWithBlip(true, [](UlmarDadModel&) {});
    ASSERT_TRUE(blip.blipped) << "the detector was not polled again after the restart: " << m_stderr << log();
    EXPECT_NE(blip.code, 1) << m_stderr;
    EXPECT_NE(blip.code, 2) << m_stderr;
    EXPECT_EQ(blip.after->rate(), 5) << actionText(*blip.after);
    EXPECT_NE(actionText(*blip.after).find("SFw05"), std::string::npos) << actionText(*blip.after);
    EXPECT_NE(log().find("during the run: its method was sent again to "), std::string::npos) << log();
}

// The detector restarts in the run and refuses the method's 20 Hz for a
// while: it streams at its power-on 10 Hz and wavelengths meanwhile. Those
// lines are not the method's: their places are gaps at their time, the
// method is tried again at the reconnection period, and the rows keep the
// method's pace to the run's end. The run is long enough for the blip, the
// reconnection and a retry after it on a loaded machine.
TEST_F(UlmarBlipTest, ADetectorThatRefusesItsMethodAfterARestartIsNotDatedAtTheMethodsRate) {
    constexpr int kRunSeconds = 20;
    const Blip blip = runWithBlip(true, [](UlmarDadModel&) {}, 20.0, true, kRunSeconds);
    ASSERT_TRUE(blip.blipped) << "the detector was not polled again after the restart: " << m_stderr << log();
    EXPECT_EQ(blip.code, 3) << m_stderr;
    EXPECT_EQ(blip.after->rate(), 20) << actionText(*blip.after);
    EXPECT_NE(log().find("its method could not be sent again to "), std::string::npos) << log();
    EXPECT_NE(log().find("took its method again during the run"), std::string::npos) << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_GE(chromatogram.rows.size(), 100u) << log();
    std::size_t gaps = 0;
    for (std::size_t i = 1; i < chromatogram.rows.size(); ++i) {
        ASSERT_NEAR((chromatogram.rows[i][0] - chromatogram.rows[i - 1][0]) * 60.0, 0.05, 60.0 * kTimeResolutionMinutes)
            << "row " << i;
        if (std::isnan(chromatogram.rows[i][1])) ++gaps;
    }
    // The method puts every channel at 254 nm; the power-on settings put B
    // at 280 nm. A row that holds values was measured on the method's.
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        const auto& row = chromatogram.rows[i];
        if (std::isnan(row[1]) && std::isnan(row[2])) continue;
        ASSERT_NEAR(row[2], row[1], 1e-9) << "row " << i << " at " << row[0] * 60.0 << " s is not the method's";
    }
    // The power-on lines (about 2 s of them at least) are gaps, and the rows
    // after the method is in reach the run's end.
    EXPECT_GE(gaps, 40u) << log();
    EXPECT_GE(chromatogram.rows.back()[0] * 60.0, kRunSeconds - 1.0) << log();
    EXPECT_LE(chromatogram.rows.back()[0] * 60.0, kRunSeconds + 0.5) << log();
}

// The bundled simulator sits on an in-process serial pair behind a COM port
// of its own: rows at 10 Hz with every value there.
TEST_F(UlmarRunTest, TheBundledSimulatorRunsOverTheSerialPair) {
    EXPECT_EQ(runInProcess({"--sim", "--seconds", "2"}), 0) << m_stderr << m_stdout;
    EXPECT_NE(log().find("run start: ulmardad on the bundled simulator on COM"), std::string::npos) << log();
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    ASSERT_EQ(chromatogram.header.size(), 5u);
    ASSERT_GE(chromatogram.rows.size(), 10u);
    for (std::size_t i = 0; i < chromatogram.rows.size(); ++i) {
        ASSERT_NEAR(chromatogram.rows[i][0] * 60.0, i * 0.1, 60.0 * kTimeResolutionMinutes / 2) << "row " << i;
        for (std::size_t c = 1; c < chromatogram.rows[i].size(); ++c)
            ASSERT_FALSE(std::isnan(chromatogram.rows[i][c])) << "row " << i;
    }
    // A second run in the same process gets a pair (and a COM port) again.
    ASSERT_EQ(runInProcess({"--sim", "--seconds", "1"}), 0) << m_stderr << log();
}

// Demo mode: the module simulates the lamp its monitor shows but no stream,
// so a demo run records no rows; that is the module's demo, said in
// events.log, not a failed run.
TEST_F(UlmarRunTest, DemoModeRecordsNoRowsAndSaysWhy) {
    // Nothing to wait for before the run: the station does not wait out its
    // bound for an instrument to be heard from (it would log so).
    EXPECT_EQ(runInProcess({"--demo", "--seconds", "2"}), 0) << m_stderr;
    EXPECT_EQ(readFile(m_out / "events.log").find("no word from the instrument"), std::string::npos)
        << readFile(m_out / "events.log");
    const Csv chromatogram = readCsv(m_out / "chromatogram.csv");
    EXPECT_EQ(chromatogram.header.size(), 5u);
    EXPECT_TRUE(chromatogram.rows.empty());
    EXPECT_NE(log().find("the ulmardad module sends no data in demo mode"), std::string::npos) << log();
}

// No LAN on this instrument: --tcp is a usage error, not a connection attempt.
TEST_F(UlmarRunTest, ThereIsNoLanConnection) {
    EXPECT_EQ(runInProcess({"--tcp", "127.0.14.1", "--seconds", "1"}), 2);
    EXPECT_NE(m_stderr.find("has no LAN connection"), std::string::npos) << m_stderr;
}

TEST_F(UlmarRunTest, TheExamplesAreTheModulesOwnDefaults) {
    expectExamplesAreModuleDefaults(kUlmarModule, "ulmardad", kUlmarExamples, m_folder / "examples");
    ASSERT_EQ(runInProcess({"--sim", "--method", (kUlmarExamples / "method.json").string(), "--config",
                            (kUlmarExamples / "config.json").string(), "--seconds", "1"}),
              0)
        << m_stderr;
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowUlmar : public StationCommandTest {
protected:
    ShowUlmar() : StationCommandTest("ulmardad", KVO_ULMARDAD_MODULE) {}
};

TEST_F(ShowUlmar, EveryWindowComesUpAndIsPhotographed) {
    expectWindowsPhotographed({"monitor", "method", "config", "scan", "about"});
}

TEST_F(ShowUlmar, TheMethodPrintsAndTheScanIsSavedAsText) {
    const fs::path png = file("method.png");
    const ProcessResult printed = report({"method", "--out", png.string()});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << "the method page is blank";

    // The absorbance scan the monitor reads, in the file its save dialog was
    // given: a header and one line per nm of the scan window.
    const fs::path scan = file("scan.txt");
    const ProcessResult saved = report({"scan", "--out", scan.string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // The module's word that it saved is told once, with the file's own name.
    EXPECT_EQ(saved.err.find("/proc/self/fd"), std::string::npos) << saved.err;
    EXPECT_EQ(saved.err.find("unexpected window"), std::string::npos) << saved.err;
    EXPECT_NE(saved.err.find("saved to \"" + scan.string() + "\""), std::string::npos) << saved.err;
    // A text file as the module writes one: lines end in CR LF.
    const std::string text = readFile(scan);
    EXPECT_EQ(text.rfind("Wavelength [nm]\tAbsorbance [mV]\tError\r\n", 0), 0u) << text.substr(0, 200);
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 50) << text.substr(0, 200);
}

}  // namespace
}  // namespace kvo::e2e
