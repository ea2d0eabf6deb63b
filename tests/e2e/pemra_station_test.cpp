// The Pemra fraction collector driven end to end: `station run pemra` in this
// process (and `station show pemra` as the program) feeds a hand-made chromatogram of two peaks to the module's
// collector, which runs against the Pemra simulator over TCP (127.0.5.190-219;
// the method report's simulator on 127.0.7.1) or in demo mode. The simulator's
// action log (valve switches and tube moves with their instants) is checked
// against the peaks' threshold crossings, the method's dead-volume delay and
// fractions.csv.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/fault_proxy.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/pemra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "module_objects.h"
#include "run_files.h"
#include "show_support.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::PemraModel;
namespace pemra = kvo::sim::pemra;

const std::string kPemraModule = KVO_PEMRA_MODULE;
const fs::path kPemraExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "pemra";
constexpr std::uint16_t kPemraPort = 10001;

// The hand-made chromatogram: 9 s at 10 Hz of a 1 mV baseline under two
// Gaussian peaks of 100 mV, at 0.04 and 0.10 min, 0.005 min wide.
constexpr double kPemraSignalMinutes = 0.15;
constexpr double kPemraSampleMinutes = 1.0 / 600.0;
constexpr double kPemraPeaks[] = {0.04, 0.10};
// The method: one row collecting while the level is above 20 mV, at 1 ml/min
// through a dead volume of 0.02 ml, so each valve switch comes 1.2 s after
// its decision.
constexpr double kPemraThreshold = 20.0;
constexpr double kPemraDelayMinutes = 0.02;
// How late a decision may come after its sample: the feed's step, the
// worker's cycle and the scheduling of a loaded machine.
constexpr double kPemraDecisionSlackMinutes = 0.6 / 60.0;

double pemraSignalAt(double minutes) {
    double value = 1.0;
    for (double peak : kPemraPeaks) value += 100.0 * std::exp(-0.5 * std::pow((minutes - peak) / 0.005, 2.0));
    return value;
}

int pemraSignalRows() { return static_cast<int>(std::lround(kPemraSignalMinutes / kPemraSampleMinutes)) + 1; }
double pemraRowMinutes(int i) { return i * kPemraSampleMinutes; }

void writePemraSignal(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "time_min,Detector A [mV]\n";
    char line[64];
    for (int i = 0; i < pemraSignalRows(); ++i) {
        std::snprintf(line, sizeof(line), "%.6f,%.3f\n", pemraRowMinutes(i), pemraSignalAt(pemraRowMinutes(i)));
        out << line;
    }
}

// The times at which the level, sample by sample as the file holds it,
// rises above the threshold and falls below it again.
struct PemraCrossing {
    double up = 0.0, down = 0.0;
};
std::vector<PemraCrossing> pemraCrossings() {
    std::vector<PemraCrossing> crossings;
    bool above = false;
    for (int i = 0; i < pemraSignalRows(); ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f", pemraSignalAt(pemraRowMinutes(i)));
        const bool now = std::stod(text) > kPemraThreshold;
        if (now && !above) crossings.push_back({pemraRowMinutes(i), 0.0});
        if (!now && above) crossings.back().down = pemraRowMinutes(i);
        above = now;
    }
    return crossings;
}

CKeyNode* findPemraNode(CKeyNode* node, const wchar_t* key) {
    if (!node) return nullptr;
    if (node->GetValueKind(key) != CKeyNode::Kind::None) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (CKeyNode* found = findPemraNode(node->GetChild(i), key)) return found;
    return nullptr;
}

// The module's default method with the level row above; `startTube` and
// `lastTube` choose where in the racks it collects; `change` may alter the
// collector's node and its row before the file is written.
using PemraMethodChange = std::function<void(CKeyNode& frc, CKeyNode& row)>;
void writePemraMethod(const fs::path& file, long startTube = 1, long lastTube = 96, long afterLast = 0,
                      const PemraMethodChange& change = {}) {
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(kPemraModule, "pemra", methods, config);
    CKeyNode* frc = findPemraNode(&methods, L"DB_FlowRate");
    ASSERT_NE(frc, nullptr);
    frc->SetValue(L"DB_FlowRate", 1.0);
    frc->SetValue(L"DB_DeadVolume", kPemraDelayMinutes * 1.0);
    frc->SetValue(L"DB_StartTube", startTube);
    frc->SetValue(L"DB_LastTube", lastTube);
    frc->SetValue(L"DB_AfterLast", afterLast);
    CKeyNode* names = frc->AddChild(L"DB_ExtSignalDataArr");
    names->SetValue(L"Count", 1L);
    names->SetValue(L"0", CString(L"Detector A"));
    CKeyNode* table = frc->AddChild(L"DB_FCTable");
    table->SetValue(L"DB_FCTableCnt", 1L);
    CKeyNode* row = table->AddChild(L"DB_FCTableRow 0");
    row->SetValue(L"Name", CString(L"Peak"));
    row->SetValue(L"StartTime", 0.0);
    row->SetValue(L"StopTime", 1.0);
    row->SetValue(L"FracVolume", 5.0);
    row->SetValue(L"Index", 0L);
    row->SetValue(L"Condition", 2L);
    row->SetValue(L"StartLevel", kPemraThreshold);
    row->SetValue(L"StopLevel", kPemraThreshold);
    row->SetValue(L"StartSlope", 0.0);
    row->SetValue(L"StopSlope", 0.0);
    row->SetValue(L"Filter", 1L);
    if (change) change(*frc, *row);
    kvo::base::saveKeyTreeFile(file, methods);
}

// fractions.csv: its header and its rows as the texts of their cells, the
// numbers of its numeric columns read as numbers (NaN where a cell is none).
struct PemraFractions {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<double>> rows;
};
PemraFractions readPemraFractions(const fs::path& path) {
    PemraFractions fractions;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return fractions;
    fractions.header = splitCsvLine(line);
    while (std::getline(in, line)) {
        fractions.cells.push_back(splitCsvLine(line));
        std::vector<double> numbers;
        for (const std::string& cell : fractions.cells.back()) {
            char* end = nullptr;
            const double value = std::strtod(cell.c_str(), &end);
            numbers.push_back(!cell.empty() && *end == '\0' ? value : NAN);
        }
        fractions.rows.push_back(std::move(numbers));
    }
    return fractions;
}

// One column of fractions.csv by its name.
std::size_t pemraColumn(const PemraFractions& csv, const std::string& name) {
    for (std::size_t c = 0; c < csv.header.size(); ++c)
        if (csv.header[c] == name) return c;
    ADD_FAILURE() << "fractions.csv has no column " << name;
    return 0;
}

// A signal at 10 Hz to `endSeconds`: 100 mV within each of `plateaus`
// (seconds, from and to), 1 mV elsewhere.
void writePemraPlateaus(const fs::path& file, double endSeconds,
                        const std::vector<std::pair<double, double>>& plateaus) {
    std::ofstream out(file, std::ios::binary);
    out << "time_min,Detector A [mV]\n";
    for (int i = 0; i <= static_cast<int>(std::lround(endSeconds * 10.0)); ++i) {
        const double seconds = i / 10.0;
        bool high = false;
        for (const auto& [from, to] : plateaus) high = high || (seconds >= from && seconds < to);
        char line[64];
        std::snprintf(line, sizeof(line), "%.6f,%.3f\n", seconds / 60.0, high ? 100.0 : 1.0);
        out << line;
    }
}

// The tubes that took liquid by the collector's own log: those under the
// needle while the valve was open. Added to `filled`.
void addFilledTubes(const std::vector<pemra::Action>& actions, std::map<int, bool>& filled) {
    int needle = 0;
    bool open = false;
    for (const pemra::Action& a : actions) {
        if (a.kind == pemra::Action::Kind::Move) needle = a.tube;
        if (a.kind == pemra::Action::Kind::Valve) open = a.collect;
        if (open && needle > 0) filled[needle] = true;
    }
}

// Whether the module's collector takes the station's signal inputs and
// offers its result table through the information interface; the reason
// when it does not (a run can then neither feed it nor read its fractions).
std::string pemraCollectorMissing() {
    static const std::string missing = [] {
        std::string reason;
        withModuleObjects(kPemraModule, "pemra", [&](ModuleObjects& objects) {
            ASSERT_FALSE(objects.empty());
            IInfo* info = nullptr;
            if (FAILED(objects.front().second->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info))) || !info) {
                reason = "the collector object has no information interface";
                return;
            }
            LONG tables = 0;
            if (FAILED(info->GetTableCount(1, 0, &tables)) || tables < 1)
                reason = "the collector describes no result table (IInfo::GetTableCount answers " +
                         std::to_string(tables) + ")";
            else if (info->TestItem1(1, 0, 0) != S_OK)
                reason = "the collector does not take the station's signal inputs (IInfo::TestItem1 refused)";
            info->Release();
        });
        return reason;
    }();
    return missing;
}

#define REQUIRE_PEMRA_COLLECTOR_ROUTING()                                                          \
    do {                                                                                           \
        if (const std::string missing = pemraCollectorMissing(); !missing.empty())                \
            FAIL() << "the Pemra module cannot run with a signal: " << missing;                   \
    } while (0)

class PemraRunTest : public InProcessStationTest {
protected:
    void SetUp() override {
        InProcessStationTest::SetUp();
        m_signal = m_folder / "signal.csv";
        m_method = m_folder / "method.json";
        writePemraSignal(m_signal);
    }

    void startSimulator(const std::string& address, pemra::Options options = {}) {
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<PemraModel>(std::move(options)), address,
                                                        kPemraPort);
    }

    std::vector<pemra::Action> actions() {
        std::vector<pemra::Action> copy;
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { copy = static_cast<PemraModel&>(m).actions(); });
        return copy;
    }
    // Until the collector was moved to `tube` (the fraction before it done).
    bool waitForMoveTo(int tube) {
        return kvo::test::waitFor(
            [&] {
                for (const pemra::Action& a : actions())
                    if (a.kind == pemra::Action::Kind::Move && a.tube == tube) return true;
                return false;
            },
            std::chrono::seconds(40));
    }

    // The actions of the run: from the collector's last start on (the
    // method transfer before the run may start it too), with their time in
    // run minutes.
    struct RunAction {
        pemra::Action action;
        double minutes = 0.0;
    };
    std::vector<RunAction> runActions() {
        const std::vector<pemra::Action> all = actions();
        std::size_t start = all.size();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == pemra::Action::Kind::Start) start = i;
        std::vector<RunAction> run;
        for (std::size_t i = start; i < all.size(); ++i)
            run.push_back({all[i], (all[i].seconds - all[start].seconds) / 60.0});
        return run;
    }

    static std::string describe(const std::vector<RunAction>& run) {
        std::string text;
        for (const RunAction& a : run) text += pemra::actionLine(a.action) + "\n";
        return text;
    }

    // Quiet unless the test asks for the verbose log.
    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        if (std::find(args.begin(), args.end(), "--verbose") == args.end()) args.push_back("--quiet");
        args.insert(args.begin(), {"run", "pemra", "--module", kPemraModule, "--out", m_out.string(), "--signal",
                                   m_signal.string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stderr = e.str();
        return code;
    }

    // A verbose run during which the collector is switched off at the first
    // fraction's decision (`beforeOff` runs just before) and comes back
    // `backAfter` run seconds later, as events.log counts them (the verbose
    // log has the collector's delay marker at every poll). `restarted` says
    // whether it came back within the run.
    int runAwayFromTheDecision(const std::string& address, double backAfter, bool& restarted,
                               const std::function<void()>& beforeOff = {}) {
        const fs::path log = m_folder / ("run-" + std::to_string(m_runs + 1)) / "events.log";
        // The latest run time events.log holds a line of, in seconds, and the
        // decision's, once it came.
        auto logged = [&](double& decision) {
            double latest = -1.0;
            for (const LogLine& line : readEventsLog(log)) {
                latest = std::max(latest, line.minutes * 60.0);
                if (decision < 0.0 && line.source == "FRC" && line.kind == "event" && line.code == 0 &&
                    line.text.rfind("Tube 1 ", 0) == 0)
                    decision = line.minutes * 60.0;
            }
            return latest;
        };
        std::atomic<bool> done{false}, back{false};
        std::thread power([&] {
            double decision = -1.0;
            if (!kvo::test::waitFor(
                    [&] {
                        logged(decision);
                        return done.load() || decision >= 0.0;
                    },
                    std::chrono::seconds(40)) ||
                done.load())
                return;
            if (beforeOff) beforeOff();
            m_sim.reset();
            if (!kvo::test::waitFor([&] { return done.load() || logged(decision) >= decision + backAfter; },
                                    std::chrono::seconds(60)) ||
                done.load())
                return;
            startSimulator(address);
            back = true;
        });
        const int code = runInProcess({"--tcp", address, "--method", m_method.string(), "--verbose"});
        done = true;
        power.join();
        restarted = back.load();
        return code;
    }

    // A thread that stalls all of the proxy's traffic for `stall` once `when`
    // holds (nothing once the run is `done`), and says so in `stalled`.
    static std::thread stallWhen(kvo::sim::FaultProxy& proxy, std::function<bool()> when,
                                 std::chrono::milliseconds stall, std::atomic<bool>& done, std::atomic<bool>& stalled) {
        return std::thread([&proxy, when = std::move(when), stall, &done, &stalled] {
            if (!kvo::test::waitFor([&] { return done.load() || when(); }, std::chrono::seconds(40)) || done.load())
                return;
            kvo::sim::ProxyPlan plan;
            plan.stall = stall;
            proxy.set(plan);
            stalled = true;
        });
    }

    std::unique_ptr<kvo::sim::TcpEndpoint> m_sim;
    fs::path m_signal, m_method, m_out;
    int m_runs = 0;
    std::string m_stderr;
};

TEST_F(PemraRunTest, EachPeakIsCollectedOnceIntoItsTubeAfterTheDeadVolume) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method);
    startSimulator("127.0.5.190");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.5.190", "--method", m_method.string()}), 0) << m_stderr;

    const std::vector<PemraCrossing> crossings = pemraCrossings();
    ASSERT_EQ(crossings.size(), 2u);
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv");
    const std::size_t tube = pemraColumn(fractions, "Tube"), start = pemraColumn(fractions, "Start [min]"),
                      stop = pemraColumn(fractions, "Stop [min]"), number = pemraColumn(fractions, "No.");
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto& row = fractions.rows[k];
        EXPECT_EQ(row[number], static_cast<double>(k + 1));
        EXPECT_EQ(row[tube], static_cast<double>(k + 1));
        // The module writes its times with six digits.
        EXPECT_GE(row[start], crossings[k].up - 1e-5);
        EXPECT_LE(row[start], crossings[k].up + kPemraDecisionSlackMinutes);
        EXPECT_GE(row[stop], crossings[k].down - 1e-5);
        EXPECT_LE(row[stop], crossings[k].down + kPemraDecisionSlackMinutes);
    }
    for (const auto& cells : fractions.cells) EXPECT_EQ(cells.at(pemraColumn(fractions, "Fraction")), "Peak");

    // What the collector did: to tube 1 at the start, then for each peak the
    // valve to collect and back to waste a dead volume after the decisions,
    // and the needle on to the next tube with the waste switch; nothing twice.
    const std::vector<RunAction> run = runActions();
    using Kind = pemra::Action::Kind;
    struct Expected {
        Kind kind;
        bool collect;
        int tube;
        double minutes;  // -1: not timed
    };
    const Expected expected[] = {
        {Kind::Start, false, 0, -1.0},
        {Kind::Move, false, 1, -1.0},
        {Kind::Valve, true, 0, fractions.rows[0][start] + kPemraDelayMinutes},
        {Kind::Valve, false, 0, fractions.rows[0][stop] + kPemraDelayMinutes},
        {Kind::Move, false, 2, fractions.rows[0][stop] + kPemraDelayMinutes},
        {Kind::Valve, true, 0, fractions.rows[1][start] + kPemraDelayMinutes},
        {Kind::Valve, false, 0, fractions.rows[1][stop] + kPemraDelayMinutes},
        {Kind::Move, false, 3, fractions.rows[1][stop] + kPemraDelayMinutes},
    };
    // Then the run's end, with nothing left to send, stops the collector
    // (the module may say so more than once); nothing else moves.
    ASSERT_GT(run.size(), std::size(expected)) << describe(run);
    for (std::size_t i = std::size(expected); i < run.size(); ++i)
        EXPECT_EQ(run[i].action.kind, Kind::Stop) << describe(run);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(pemra::actionLine(run[i].action));
        EXPECT_EQ(run[i].action.kind, expected[i].kind);
        if (expected[i].kind == Kind::Valve) {
            EXPECT_EQ(run[i].action.collect, expected[i].collect);
        }
        if (expected[i].kind == Kind::Move) {
            EXPECT_EQ(run[i].action.tube, expected[i].tube);
        }
        if (expected[i].minutes >= 0.0) {
            // A dead volume after the decision. The collector's start is the
            // simulator's zero: it comes after the run clock's, by the busy
            // time the method transfer left (a move: 0.3 s), so a switch
            // may seem that much early; one without the delay (1.2 s) would
            // be far earlier.
            EXPECT_GE(run[i].minutes, expected[i].minutes - 0.5 / 60.0);
            EXPECT_LE(run[i].minutes, expected[i].minutes + 0.5 / 60.0);
        }
    }
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(log.find("\terror\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("assertion"), std::string::npos) << log;
    // A fraction's start line (mark 0) names its tube and the fraction, as
    // its end line (mark 1) does.
    for (int k = 1; k <= 2; ++k) {
        const std::string n = std::to_string(k);
        for (const char* mark : {"\t0\tTube ", "\t1\tTube "}) {
            const std::size_t at = log.find(mark + n + " (");
            ASSERT_NE(at, std::string::npos) << mark << n << "\n" << log;
            const std::string line = log.substr(at, log.find('\n', at) - at);
            EXPECT_NE(line.find(") - Peak (occurrence " + n + ","), std::string::npos) << line;
        }
    }
}

// A fault while the first fraction is collected: the run says so (events.log,
// and the exit code where the fault cost something), and every fraction of
// fractions.csv either had its valve switched into its tube or is named by an
// error.
TEST_F(PemraRunTest, AFaultIsReportedAndNoFractionIsLostSilently) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method);
    const struct {
        const char* name;
        const char* address;
        std::function<void(kvo::sim::TcpEndpoint&)> inject;
        // Damaged replies asked again: a run that lost nothing by them tells
        // them without the exit code of a loss.
        bool askedAgain = false;
    } cases[] = {
        {"drop", "127.0.5.191", [](kvo::sim::TcpEndpoint& sim) { sim.faults().dropNow(); }},
        {"bad CRC", "127.0.5.192",
         [](kvo::sim::TcpEndpoint& sim) { sim.faults().set(kvo::sim::parseFaultPlan("bad-crc,times=4")); }, true},
        {"wrong sequence number", "127.0.5.193",
         [](kvo::sim::TcpEndpoint& sim) { sim.faults().set(kvo::sim::parseFaultPlan("bad-seq,times=4")); }, true},
        {"instrument error", "127.0.5.194",
         [](kvo::sim::TcpEndpoint& sim) { sim.faults().set(kvo::sim::parseFaultPlan("error")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address);
        std::atomic<bool> injected{false};
        std::thread injector([&] {
            const bool collecting = kvo::test::waitFor(
                [&] {
                    for (const RunAction& a : runActions())
                        if (a.action.kind == pemra::Action::Kind::Valve && a.action.collect) return true;
                    return false;
                },
                std::chrono::seconds(40));
            if (!collecting) return;
            c.inject(*m_sim);
            injected = true;
        });
        const int code = runInProcess({"--tcp", c.address, "--method", m_method.string()});
        injector.join();
        ASSERT_TRUE(injected.load()) << "the first fraction was never collected: " << m_stderr;
        const std::string log = readFile(m_out / "events.log");
        if (c.askedAgain && code == 0) {
            EXPECT_NE(log.find("run complete without a loss: "), std::string::npos) << log;
            EXPECT_NE(log.find("missed or damaged and asked again"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(code == 3 || code == 1) << code << ": " << m_stderr;
        }
        EXPECT_NE(log.find("\terror\t"), std::string::npos) << log;

        const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
        const std::vector<RunAction> run = runActions();
        const std::size_t tube = pemraColumn(fractions, "Tube"), tubeId = pemraColumn(fractions, "Tube ID");
        for (std::size_t r = 0; r < fractions.rows.size(); ++r) {
            const auto& row = fractions.rows[r];
            if (std::isnan(row[tube])) {
                // Said so in its row: it reached no tube.
                EXPECT_EQ(fractions.cells[r].at(tubeId), "not collected") << readFile(m_out / "fractions.csv");
                continue;
            }
            const int t = static_cast<int>(row[tube]);
            int under = 0;
            bool switched = false;
            for (const RunAction& a : run) {
                if (a.action.kind == pemra::Action::Kind::Move) under = a.action.tube;
                if (a.action.kind == pemra::Action::Kind::Valve && a.action.collect && under == t) switched = true;
            }
            const bool named =
                log.find("(tube " + std::to_string(t) + ")") != std::string::npos ||
                log.find("to tube " + std::to_string(t)) != std::string::npos;
            EXPECT_TRUE(switched || named) << "fraction in tube " << t << " lost silently\n"
                                           << describe(run) << log;
        }
        m_sim.reset();
    }
}

// The collector refuses commands of the run: fractions.csv says where each
// fraction really went - the tube under the needle when the valve opened for
// it, in order - or that it reached no tube; no tube takes two fractions.
//   every second move refused: each is taken when sent once more;
//   every valve command refused (from the run's start on): nothing is
//     collected;
//   every move refused from the first collection on: the needle stays over
//     tube 1, and the second fraction is not poured onto the first.
TEST_F(PemraRunTest, FractionsCsvSaysWhereEachFractionWent) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method);
    using Kind = pemra::Action::Kind;
    const struct {
        const char* name;
        const char* address;
        pemra::Options options;
        // Set on the collector once the run has started (refuse=...); none: from power-on.
        const char* refuseInRun;
        bool afterFirstCollect;
        std::size_t collected;  // fractions that reach a tube
    } cases[] = {
        {"every second move refused", "127.0.5.196",
         [] {
             pemra::Options o;
             o.refuseCode = 0x030B;
             o.refuseFrom = 2;
             o.refuseEvery = 2;
             return o;
         }(),
         nullptr, false, 2},
        {"valve commands refused", "127.0.5.197", {}, "valve", false, 0},
        {"moves refused after the first collection", "127.0.5.198", {}, "move", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address, c.options);
        std::thread injector;
        if (c.refuseInRun)
            injector = std::thread([&] {
                const bool ready = kvo::test::waitFor(
                    [&] {
                        const std::vector<RunAction> run = runActions();
                        for (const RunAction& a : run)
                            if (c.afterFirstCollect ? a.action.kind == Kind::Valve && a.action.collect
                                                    : a.action.kind == Kind::Move)
                                return true;
                        return false;
                    },
                    std::chrono::seconds(40));
                if (!ready) return;
                m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
                    m.setOption("refuse", c.refuseInRun);
                    m.setOption("refuse-from", "1");
                });
            });
        const int code = runInProcess({"--tcp", c.address, "--method", m_method.string()});
        if (injector.joinable()) injector.join();
        const std::string log = readFile(m_out / "events.log");
        const std::vector<RunAction> run = runActions();
        if (c.collected < 2) {
            EXPECT_TRUE(code == 3 || code == 1) << code << ": " << m_stderr;
            EXPECT_NE(log.find("\terror\t"), std::string::npos) << log;
        }

        // Where the valve opened, in order: the tube under the needle then.
        std::vector<int> opened;
        int under = 0;
        for (const RunAction& a : run) {
            if (a.action.kind == Kind::Move) under = a.action.tube;
            if (a.action.kind == Kind::Valve && a.action.collect) opened.push_back(under);
        }
        for (std::size_t i = 0; i < opened.size(); ++i)
            for (std::size_t j = i + 1; j < opened.size(); ++j)
                EXPECT_NE(opened[i], opened[j]) << "two fractions into one tube\n" << describe(run);

        const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
        ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv");
        const std::size_t tube = pemraColumn(fractions, "Tube"), tubeId = pemraColumn(fractions, "Tube ID");
        std::vector<int> listed;
        for (std::size_t r = 0; r < fractions.rows.size(); ++r) {
            if (std::isnan(fractions.rows[r][tube]))
                EXPECT_EQ(fractions.cells[r].at(tubeId), "not collected");
            else
                listed.push_back(static_cast<int>(fractions.rows[r][tube]));
        }
        EXPECT_EQ(listed, opened) << readFile(m_out / "fractions.csv") << describe(run) << log;
        EXPECT_EQ(listed.size(), c.collected) << readFile(m_out / "fractions.csv");
        m_sim.reset();
    }
}

TEST_F(PemraRunTest, TheEndOfTheRackIsReported) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    // The last tube takes the first peak; the second finds the rack full.
    writePemraMethod(m_method, 96, 96);
    startSimulator("127.0.5.195");
    EXPECT_EQ(runInProcess({"--tcp", "127.0.5.195", "--method", m_method.string()}), 3) << m_stderr;
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_EQ(fractions.rows.size(), 1u) << readFile(m_out / "fractions.csv");
    EXPECT_EQ(fractions.rows[0][pemraColumn(fractions, "Tube")], 96.0);
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("end of rack: tube 96"), std::string::npos) << log;
    // One collection, then the collector stopped; no valve opened again.
    int collects = 0;
    bool stopped = false;
    for (const RunAction& a : runActions()) {
        if (a.action.kind == pemra::Action::Kind::Valve && a.action.collect) ++collects;
        if (a.action.kind == pemra::Action::Kind::Stop) stopped = true;
    }
    EXPECT_EQ(collects, 1) << describe(runActions());
    EXPECT_TRUE(stopped) << describe(runActions());
}

// The collector is switched off and on between the two peaks: it comes back
// idle, not remote, the needle at home. The module gives it the method's
// racks and settings again, takes it remote, starts it and puts the needle
// back over tube 2 before the second peak, which goes into tube 2; the run
// says so in events.log and ends with gaps. A collector that refuses the
// start after its restart is named in the run's summary.
TEST_F(PemraRunTest, ACollectorRestartedInTheRunGetsItsMethodAndRunAgain) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method);
    const struct {
        const char* name;
        const char* address;
        bool refuseStart;
        const char* told;
    } cases[] = {
        {"taken back", "127.0.5.199", false,
         "was connected again during the run: its method was sent again to Fraction Collector; the run was "
         "resumed on Fraction Collector"},
        {"refusing the start", "127.0.5.200", true,
         "its method was sent again to Fraction Collector; the run could not be resumed on Fraction Collector"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address);
        std::atomic<bool> restarted{false};
        std::thread power([&] {
            if (!waitForMoveTo(2)) return;
            m_sim.reset();
            pemra::Options options;
            if (c.refuseStart) options.refuseCode = pemra::kStartRun;
            startSimulator(c.address, options);
            restarted = true;
        });
        const int code = runInProcess({"--tcp", c.address, "--method", m_method.string()});
        power.join();
        ASSERT_TRUE(restarted.load()) << "the first fraction was never finished: " << m_stderr;
        EXPECT_EQ(code, 3) << m_stderr;
        const std::string log = readFile(m_out / "events.log");
        EXPECT_NE(log.find(c.told), std::string::npos) << log;
        if (c.refuseStart) {
            EXPECT_NE(log.find("run complete with gaps: link lost 1 time"), std::string::npos) << log;
            EXPECT_NE(log.find("; the instrument was connected again without all of its method and run 1 time"),
                      std::string::npos)
                << log;
            m_sim.reset();
            continue;
        }
        std::vector<pemra::Action> after;
        std::map<std::uint16_t, unsigned> counts;
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& model = static_cast<PemraModel&>(m);
            after = model.actions();
            counts = model.commandCounts();
        });
        std::string text;
        for (const pemra::Action& a : after) text += pemra::actionLine(a) + "\n";
        for (const std::uint16_t sent : {pemra::kSetRacks, pemra::kSetMode})
            EXPECT_GE(counts[sent], 1u) << "command " << sent << " was not sent again";
        // Started, the needle over tube 2, the second peak into it; the
        // needle on to tube 3 after it.
        std::vector<std::string> seen;
        for (const pemra::Action& a : after) {
            if (a.kind == pemra::Action::Kind::Valve && !a.collect) continue;
            const std::string line = pemra::actionLine(a);
            seen.push_back(line.substr(line.find(' ') + 1));
        }
        ASSERT_GE(seen.size(), 4u) << text;
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
                  (std::vector<std::string>{"start", "move 2 1 2", "valve collect", "move 3 1 3"}))
            << text;
        const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
        ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv");
        EXPECT_EQ(fractions.rows[1][pemraColumn(fractions, "Tube")], 2.0);
        m_sim.reset();
    }
}

// The collector is switched off as the run starts and on again once the
// station has seen it go: the run is not failed but goes on, the collector
// is given its run again when it is back, and both peaks go into their
// tubes; the outage is told.
TEST_F(PemraRunTest, ACollectorRestartedAtTheRunStartIsGivenItsRunWhenBack) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method);
    const std::string address = "127.0.5.203";
    startSimulator(address);
    // fractions.csv is made just before the run start, events.log with the folder.
    const fs::path folder = m_folder / ("run-" + std::to_string(m_runs + 1));
    std::atomic<bool> done{false}, restarted{false};
    std::thread power([&] {
        if (!kvo::test::waitFor([&] { return done.load() || fs::exists(folder / "fractions.csv"); },
                                std::chrono::seconds(40)) ||
            done.load())
            return;
        m_sim.reset();
        if (!kvo::test::waitFor(
                [&] {
                    return done.load() || readFile(folder / "events.log").find("lost:") != std::string::npos;
                },
                std::chrono::seconds(40)) ||
            done.load())
            return;
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--method", m_method.string()});
    done = true;
    power.join();
    ASSERT_TRUE(restarted.load()) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(code, 3) << m_stderr << log;
    EXPECT_NE(log.find("the run was resumed on Fraction Collector"), std::string::npos) << log;
    EXPECT_NE(log.find("link lost 1 time"), std::string::npos) << log;
    // On the restarted collector: started, each peak collected under its tube.
    std::vector<int> opened;
    int under = 0;
    bool started = false;
    for (const pemra::Action& a : actions()) {
        if (a.kind == pemra::Action::Kind::Start) started = true;
        if (a.kind == pemra::Action::Kind::Move) under = a.tube;
        if (a.kind == pemra::Action::Kind::Valve && a.collect) opened.push_back(under);
    }
    EXPECT_TRUE(started) << describe(runActions());
    EXPECT_EQ(opened, (std::vector<int>{1, 2})) << describe(runActions());
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv");
    EXPECT_EQ(fractions.rows[0][pemraColumn(fractions, "Tube")], 1.0);
    EXPECT_EQ(fractions.rows[1][pemraColumn(fractions, "Tube")], 2.0);
}

// The link to the collector drops after the first fraction, the collector
// keeping its state (remote, running, the needle over tube 2): its device
// time went on, so the reconnection sends it neither the method nor the
// run's start again - which would move the needle and stop a collection -
// and the second peak goes into tube 2 as it would have without the drop.
TEST_F(PemraRunTest, ACollectorThatKeptItsStateIsSentNothingAgain) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method);
    startSimulator("127.0.5.204");
    std::atomic<bool> dropped{false};
    auto commandCounts = [&] {
        std::map<std::uint16_t, unsigned> counts;
        m_sim->withModel(
            [&](kvo::sim::Model& m, kvo::sim::Session&) { counts = static_cast<PemraModel&>(m).commandCounts(); });
        return counts;
    };
    std::map<std::uint16_t, unsigned> before;
    std::thread drop([&] {
        if (!waitForMoveTo(2)) return;
        before = commandCounts();
        m_sim->faults().dropNow();
        dropped = true;
    });
    const int code = runInProcess({"--tcp", "127.0.5.204", "--method", m_method.string()});
    drop.join();
    ASSERT_TRUE(dropped.load()) << "the first fraction was never finished: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    bool back = false;
    for (const LogLine& line : readEventsLog(m_out / "events.log")) back = back || line.code == 1046;
    EXPECT_TRUE(back) << log;
    EXPECT_EQ(log.find("was connected again"), std::string::npos) << log;
    std::map<std::uint16_t, unsigned> after = commandCounts();
    EXPECT_EQ(after[pemra::kSetRacks], before[pemra::kSetRacks]) << "the method went again";
    EXPECT_EQ(after[pemra::kStartRun], before[pemra::kStartRun]) << "the run was started again";
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv");
    EXPECT_EQ(fractions.rows[1][pemraColumn(fractions, "Tube")], 2.0) << readFile(m_out / "fractions.csv");
    m_sim.reset();
}

// The collector goes away (switched off) before the valve command of a
// level fraction falls due, a dead volume of 6 s after the decision, and
// comes back after it fell due. A part whose window is still open then gets
// its valve on the restarted collector; one whose window closed while the
// collector was away is told, and the valve is not opened late.
TEST_F(PemraRunTest, APartDueWhileTheCollectorWasAwayGoesWhenItIsBack) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    constexpr double kDeadVolumeSeconds = 6.0;  // 0.1 ml at 1 ml/min
    writePemraMethod(m_method, 1, 96, 0, [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_DeadVolume", 0.1); });
    const struct {
        const char* name;
        const char* address;
        double plateau[2];  // s of the run the level stays above the threshold
        double backAfter;   // s after the decision, as the run's clock reads it
        bool collected;
    } cases[] = {
        // The valve falls due 6 s after the decision, waste 18 s after it.
        {"the window still open", "127.0.5.201", {2.0, 14.0}, kDeadVolumeSeconds + 1.5, true},
        // Collect 6 s and waste 8 s after the decision both fall due while it is away.
        {"the window closed", "127.0.5.202", {2.0, 4.0}, kDeadVolumeSeconds + 2.0 + 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePemraPlateaus(m_signal, 25.0, {{c.plateau[0], c.plateau[1]}});
        startSimulator(c.address);
        bool restarted = false;
        const int code = runAwayFromTheDecision(c.address, c.backAfter, restarted);
        ASSERT_TRUE(restarted) << "the collector was never away past the decision: " << m_stderr;
        EXPECT_EQ(code, 3) << m_stderr;
        const std::string text = readFile(m_out / "events.log");
        std::string said;
        bool collect = false;
        for (const pemra::Action& a : actions()) {
            said += pemra::actionLine(a) + "\n";
            if (a.kind == pemra::Action::Kind::Valve && a.collect) collect = true;
        }
        EXPECT_EQ(collect, c.collected) << said << text;
        EXPECT_EQ(text.find("did not switch its valve to collect"), std::string::npos) << text;
        const bool told = text.find("the collector was away until its window had closed") != std::string::npos;
        EXPECT_EQ(told, !c.collected) << text;
        // A part whose valve opened late is written as partly collected,
        // with the volume of the rest of its window, and the loss is named.
        const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
        ASSERT_EQ(fractions.rows.size(), 1u) << readFile(m_out / "fractions.csv");
        const std::string& tubeName = fractions.cells[0][pemraColumn(fractions, "Tube ID")];
        if (c.collected) {
            EXPECT_EQ(tubeName, "A1 (partly collected)") << readFile(m_out / "fractions.csv");
            const auto& row = fractions.rows[0];
            const double window = row[pemraColumn(fractions, "Stop [min]")] - row[pemraColumn(fractions, "Start [min]")];
            // 1 ml/min; at least 1.5 s of the window went to waste.
            EXPECT_LT(row[pemraColumn(fractions, "Volume [ml]")], window - 1.4 / 60.0) << readFile(m_out / "fractions.csv");
            EXPECT_NE(text.find("was partly collected: its valve was not seen open at tube 1 from "), std::string::npos)
                << text;
        } else {
            EXPECT_EQ(tubeName, "not collected") << readFile(m_out / "fractions.csv");
        }
        m_sim.reset();
    }
}

// The collector is killed while the first fraction's valve is open and does
// not come back: the second fraction is decided while it is away. The run's
// end gives up the commands held for it, and every fraction keeps its row:
// the first in its tube, partly collected with no more than the valve was
// seen open there (nothing says the tube took what followed), the second
// not collected; events.log says the collector was away, and the run ends
// with gaps, not failed.
TEST_F(PemraRunTest, ACollectorLostForGoodLosesNoRow) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    // 0.05 ml at 1 ml/min: each valve command 3 s after its decision.
    writePemraMethod(m_method, 1, 96, 0, [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_DeadVolume", 0.05); });
    writePemraPlateaus(m_signal, 11.0, {{2.0, 4.0}, {8.0, 10.0}});
    startSimulator("127.0.5.205");
    std::atomic<bool> done{false}, killed{false};
    std::string said;
    std::thread power([&] {
        auto collecting = [&] {
            for (const pemra::Action& a : actions())
                if (a.kind == pemra::Action::Kind::Valve && a.collect) return true;
            return done.load();
        };
        if (!kvo::test::waitFor(collecting, std::chrono::seconds(40)) || done.load()) return;
        for (const pemra::Action& a : actions()) said += pemra::actionLine(a) + "\n";
        m_sim.reset();
        killed = true;
    });
    const int code = runInProcess({"--tcp", "127.0.5.205", "--method", m_method.string()});
    done = true;
    power.join();
    ASSERT_TRUE(killed.load()) << "the first fraction's valve never opened: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv") << said << log;
    const std::size_t name = pemraColumn(fractions, "Tube ID"), tube = pemraColumn(fractions, "Tube");
    EXPECT_EQ(fractions.cells[0][name], "A1 (partly collected)") << readFile(m_out / "fractions.csv");
    EXPECT_EQ(fractions.rows[0][tube], 1.0);
    // Killed as soon as its valve opened: the row counts far less than the
    // fraction's 2 s (at 1 ml/min).
    EXPECT_LT(fractions.rows[0][pemraColumn(fractions, "Volume [ml]")], 1.0 / 60.0) << readFile(m_out / "fractions.csv");
    EXPECT_NE(log.find("was not seen open at tube 1 from "), std::string::npos) << log;
    EXPECT_EQ(fractions.cells[1][name], "not collected") << readFile(m_out / "fractions.csv");
    EXPECT_TRUE(std::isnan(fractions.rows[1][tube]));
    EXPECT_NE(log.find("the collector was away since its link was lost"), std::string::npos) << log;
    EXPECT_NE(log.find("never got its valve command"), std::string::npos) << log;
    EXPECT_EQ(log.find("run failed"), std::string::npos) << log;
}

// A method whose parts change tubes every 3 s (0.1 ml a tube at 2 ml/min)
// with a dead volume of 6 s: the collector is switched off before the first
// part's valve falls due and comes back 13 s after the decision, when the
// parts due meanwhile have ended by the next part's tube change. Those parts
// are written as not collected, not in the tubes the needle skipped; every
// tube a row names got liquid from the collector, and every tube that got
// liquid has its row.
TEST_F(PemraRunTest, PartsEndedByATubeChangeWhileAwayAreNotWrittenAsCollected) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method, 1, 96, 0, [](CKeyNode& frc, CKeyNode& row) {
        frc.SetValue(L"DB_FlowRate", 2.0);
        frc.SetValue(L"DB_DeadVolume", 0.2);
        row.SetValue(L"FracVolume", 0.1);
    });
    writePemraPlateaus(m_signal, 16.0, {{2.0, 14.0}});
    const char* address = "127.0.5.206";
    startSimulator(address);
    // The tubes that took liquid, from both collectors' logs.
    std::map<int, bool> filled;
    auto takeActions = [&] { addFilledTubes(actions(), filled); };
    bool restarted = false;
    const int code = runAwayFromTheDecision(address, 13.0, restarted, takeActions);
    ASSERT_TRUE(restarted) << "the collector was never away past the decision: " << m_stderr;
    takeActions();
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string csv = readFile(m_out / "fractions.csv");
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_GE(fractions.rows.size(), 4u) << csv;
    const std::size_t tube = pemraColumn(fractions, "Tube"), name = pemraColumn(fractions, "Tube ID");
    std::size_t notCollected = 0;
    std::map<int, bool> named;
    for (std::size_t r = 0; r < fractions.rows.size(); ++r) {
        SCOPED_TRACE(fractions.cells[r][name]);
        if (fractions.cells[r][name] == "not collected") {
            ++notCollected;
            continue;
        }
        const int t = static_cast<int>(fractions.rows[r][tube]);
        EXPECT_TRUE(filled.count(t)) << "tube " << t << " got nothing:\n" << csv;
        named[t] = true;
    }
    for (const auto& [t, yes] : filled) EXPECT_TRUE(named.count(t)) << "tube " << t << " has no row:\n" << csv;
    EXPECT_GE(notCollected, 2u) << csv;
    m_sim.reset();
}

// The link to the collector stalls for 10 s (a proxy holds all traffic, then
// delivers it) from the moment its valve first opens, across three tube
// changes of a part every 3 s: the moves that fall due in the stall wait as
// valve commands do and are not dropped, the station's close of the stalled
// link stops no run on the collector (no stop reaches it before the run's
// last waste), and every tube a row names got liquid from the collector.
TEST_F(PemraRunTest, ATubeMoveDueInAStallWaitsAndTheCloseEndsNoRun) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    writePemraMethod(m_method, 1, 96, 0, [](CKeyNode& frc, CKeyNode& row) {
        frc.SetValue(L"DB_FlowRate", 2.0);
        frc.SetValue(L"DB_DeadVolume", 0.2);
        row.SetValue(L"FracVolume", 0.1);
    });
    writePemraPlateaus(m_signal, 24.0, {{2.0, 20.0}});
    startSimulator("127.0.5.207");
    kvo::sim::FaultProxy proxy({"127.0.5.208", kPemraPort}, {"127.0.5.207", kPemraPort},
                               kvo::sim::ulvoFrameSplitter());
    std::atomic<bool> done{false}, stalled{false};
    std::thread freeze = stallWhen(
        proxy,
        [&] {
            for (const pemra::Action& a : actions())
                if (a.kind == pemra::Action::Kind::Valve && a.collect) return true;
            return false;
        },
        std::chrono::milliseconds(10000), done, stalled);
    const int code = runInProcess({"--tcp", "127.0.5.208", "--method", m_method.string()});
    done = true;
    freeze.join();
    ASSERT_TRUE(stalled.load()) << "the valve never opened: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_EQ(log.find("did not move to tube"), std::string::npos) << log;
    std::string said;
    std::vector<pemra::Action> run;
    bool stopped = false;
    for (const RunAction& a : runActions()) {
        said += pemra::actionLine(a.action) + "\n";
        run.push_back(a.action);
        if (a.action.kind == pemra::Action::Kind::Stop) stopped = true;
        if (a.action.kind == pemra::Action::Kind::Valve && a.action.collect) {
            EXPECT_FALSE(stopped) << "the collector was stopped in the run:\n" << said;
        }
    }
    std::map<int, bool> filled;
    addFilledTubes(run, filled);
    const std::string csv = readFile(m_out / "fractions.csv");
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_GE(fractions.rows.size(), 5u) << csv;
    const std::size_t tube = pemraColumn(fractions, "Tube"), name = pemraColumn(fractions, "Tube ID");
    for (std::size_t r = 0; r < fractions.rows.size(); ++r) {
        if (fractions.cells[r][name] == "not collected") continue;
        const int t = static_cast<int>(fractions.rows[r][tube]);
        EXPECT_TRUE(filled.count(t)) << "tube " << t << " got nothing:\n" << csv << said;
    }
    m_sim.reset();
}

// The link stalls (a proxy holds all traffic, then delivers it) from the
// fraction's decision for 5 s, across its collect due 3 s after it: the
// collector carries the collect out only when the stall ends. The row says
// partly collected, names the time not seen, and claims no more than the
// collector's own log shows its tube got (its valve open from the collect
// to the waste), beyond a tenth of a second of flow.
TEST_F(PemraRunTest, ACollectHeldInAStallCountsFromItsReturn) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    // 0.05 ml at 1 ml/min: each valve command 3 s after its decision.
    writePemraMethod(m_method, 1, 96, 0, [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_DeadVolume", 0.05); });
    writePemraPlateaus(m_signal, 20.0, {{2.0, 14.0}});
    startSimulator("127.0.5.213");
    kvo::sim::FaultProxy proxy({"127.0.5.214", kPemraPort}, {"127.0.5.213", kPemraPort},
                               kvo::sim::ulvoFrameSplitter());
    const fs::path log = m_folder / ("run-" + std::to_string(m_runs + 1)) / "events.log";
    std::atomic<bool> done{false}, stalled{false};
    std::thread freeze = stallWhen(
        proxy,
        [&] {
            for (const LogLine& line : readEventsLog(log))
                if (line.source == "FRC" && line.kind == "event" && line.code == 0 && line.text.rfind("Tube 1 ", 0) == 0)
                    return true;
            return false;
        },
        std::chrono::milliseconds(5000), done, stalled);
    const int code = runInProcess({"--tcp", "127.0.5.214", "--method", m_method.string(), "--verbose"});
    done = true;
    freeze.join();
    ASSERT_TRUE(stalled.load()) << "the fraction was never decided: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::string text = readFile(m_out / "events.log");
    const std::string csv = readFile(m_out / "fractions.csv");
    // The tube's time under the open valve, by the collector's own log.
    double opened = -1.0, got = 0.0;
    std::string said;
    for (const RunAction& a : runActions()) {
        said += pemra::actionLine(a.action) + "\n";
        if (a.action.kind != pemra::Action::Kind::Valve) continue;
        if (a.action.collect && opened < 0.0) opened = a.action.seconds;
        if (!a.action.collect && opened >= 0.0) {
            got += a.action.seconds - opened;
            opened = -1.0;
        }
    }
    const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
    ASSERT_EQ(fractions.rows.size(), 1u) << csv;
    EXPECT_EQ(fractions.cells[0][pemraColumn(fractions, "Tube ID")], "A1 (partly collected)") << csv << said;
    const double claimed = fractions.rows[0][pemraColumn(fractions, "Volume [ml]")] * 60.0;  // s at 1 ml/min
    EXPECT_LE(claimed, got + 0.1) << csv << said;
    EXPECT_GT(claimed, got - 2.0) << csv << said;
    EXPECT_NE(text.find("was partly collected: its valve was not seen open at tube 1 from "), std::string::npos)
        << text;
    m_sim.reset();
}

// A method the collector cannot carry out is refused before the run, each
// with the reason the user can mend it by.
TEST_F(PemraRunTest, AnImpossibleMethodIsRefusedWithItsReason) {
    const struct {
        const char* name;
        PemraMethodChange change;
        const char* said;
    } cases[] = {
        {"start tube beyond the racks", [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_StartTube", 200L); },
         "Start tube is 200 but should be between 1 and 96."},
        {"flow too high", [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_FlowRate", 400.0); },
         "Flow rate is 400 ml/min but should be between 0.1 and 300 ml/min."},
        {"negative flow", [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_FlowRate", -1.0); },
         "Flow rate is -1 ml/min but should be between 0.1 and 300 ml/min."},
        {"fraction larger than a tube", [](CKeyNode&, CKeyNode& row) { row.SetValue(L"FracVolume", 9.0); },
         "Fraction volume at fraction row (1) is 9 ml but should be between 0.1 and 8 ml."},
        {"flow from a gradient there is not", [](CKeyNode& frc, CKeyNode&) { frc.SetValue(L"DB_ExtFlowIdx", 1L); },
         "Flow by is \"LC Gradient Total Flow\", but LC gradient table is not available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePemraMethod(m_method, 1, 96, 0, c.change);
        EXPECT_EQ(runInProcess({"--demo", "--method", m_method.string()}), 1);
        EXPECT_NE(m_stderr.find("the module's method check refused the method"), std::string::npos) << m_stderr;
        EXPECT_NE(m_stderr.find(c.said), std::string::npos) << m_stderr;
        EXPECT_FALSE(fs::exists(m_out / "fractions.csv")) << "a refused method ran";
    }
}

TEST_F(PemraRunTest, AMalformedSignalFileIsRefusedBeforeAnythingIsMade) {
    std::ofstream(m_signal, std::ios::binary) << "time_min,Detector A [mV]\n0,1\n0.002,2\n0.001,3\n";
    EXPECT_EQ(runInProcess({"--demo"}), 1);
    EXPECT_NE(m_stderr.find(m_signal.string() + ":4: the time 0.001 does not follow"), std::string::npos) << m_stderr;
    EXPECT_FALSE(fs::exists(m_out)) << "an output folder for a run that could not start";
}

// A signal file without the method's signal, found once the collector
// answered: told, and the default folder the run had made does not stay
// behind empty. The file's name reaches the terminal escaped.
TEST_F(PemraRunTest, ASignalTheMethodCannotFeedLeavesNoDefaultFolder) {
    m_signal = m_folder / "signal\x1b[2J.csv";
    std::ofstream(m_signal, std::ios::binary) << "time_min,Other [mV]\n0,1\n0.01,2\n";
    const fs::path work = m_folder / "work";
    fs::create_directory(work);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    std::ostringstream o, e;
    const int code = kvo::station::runStation({"run", "pemra", "--module", kPemraModule, "--demo", "--signal",
                                               m_signal.string(), "--method",
                                               (kPemraExamples / "method.json").string()},
                                              o, e);
    fs::current_path(before);
    EXPECT_EQ(code, 1) << e.str();
    const std::string shown = (m_folder / "signal\\x1B[2J.csv").string();
    EXPECT_NE(e.str().find("the method's signal \"Detector A\" is no column of " + shown), std::string::npos)
        << e.str();
    EXPECT_NE(o.str().find(" min of " + shown + " into "), std::string::npos) << o.str();
    EXPECT_EQ((o.str() + e.str()).find('\x1b'), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work)) << "a folder was left behind";
}

// The examples: the module's own configuration; its default method with
// the level row above; the signal of two peaks.
TEST_F(PemraRunTest, TheExamplesAreTheModulesOwnWithALevelRow) {
    const fs::path scratch = m_folder / "examples";
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(kPemraModule, "pemra", methods, config);
    fs::create_directories(scratch);
    kvo::base::saveKeyTreeFile(scratch / "config.json", config);
    writePemraMethod(scratch / "method.json");
    writePemraSignal(scratch / "signal.csv");
    for (const char* name : {"method.json", "config.json", "signal.csv"}) {
        if (std::getenv("KVO_WRITE_EXAMPLES")) {
            fs::create_directories(kPemraExamples);
            fs::copy_file(scratch / name, kPemraExamples / name, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(readFile(kPemraExamples / name), readFile(scratch / name))
            << name << " is stale; run this test with KVO_WRITE_EXAMPLES=1 to write it again";
    }
}

// In demo mode and with the station's own simulator (--sim) alike.
TEST_F(PemraRunTest, ADemoRunTakesTheExamples) {
    REQUIRE_PEMRA_COLLECTOR_ROUTING();
    m_signal = kPemraExamples / "signal.csv";
    for (const char* target : {"--demo", "--sim"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(runInProcess({target, "--method", (kPemraExamples / "method.json").string(), "--config",
                                (kPemraExamples / "config.json").string()}),
                  0)
            << m_stderr;
        const PemraFractions fractions = readPemraFractions(m_out / "fractions.csv");
        ASSERT_EQ(fractions.rows.size(), 2u) << readFile(m_out / "fractions.csv");
        EXPECT_EQ(fractions.rows[0][pemraColumn(fractions, "Tube")], 1.0);
        EXPECT_EQ(fractions.rows[1][pemraColumn(fractions, "Tube")], 2.0);
    }
}

// ---- the module's windows ------------------------------------------------------------------

class ShowPemra : public StationCommandTest {
protected:
    ShowPemra() : StationCommandTest("pemra", KVO_PEMRA_MODULE) {}
};

// The collector's method pages (its property control, made through
// IFRCProperty) and the about box, with the bundled simulator.
TEST_F(ShowPemra, TheMethodPagesAndTheAboutBoxComeUp) { expectWindowsPhotographed({"method", "about"}); }

// The monitor panel inside the hosted monitor control and the setup dialog:
// both come from the module's own dialog templates, so a template missing
// from its resources leaves the control empty or the dialog refused.
TEST_F(ShowPemra, TheMonitorAndTheSetupDialogComeUp) { expectWindowsPhotographed({"monitor", "config"}); }

// The device information report pressed from the monitor's Info button holds
// the collector's serial number as the instrument sent it.
TEST_F(ShowPemra, TheInformationReportHoldsTheSerialNumber) { expectReportsHoldSerial({"info"}, "P{5}\\"); }

// The method report the station prints for the collector: the print takes the
// collector's records from the device and the method the station lends it, so
// it prints (no assertion, no refusal) on one A4 page at the page printer's
// 150 dpi: the title line, then the settings, the fraction table and the panel
// settings across the top, the rest of the page blank.
TEST_F(ShowPemra, TheMethodReportIsPrintedOnOnePage) {
    const fs::path png = file("method.png");
    const ProcessResult r = report({"method", "--sim-address", "127.0.7.1", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("assertion failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("page 2"), std::string::npos) << r.out;
    const Png page(png);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.width(), 1240);
    EXPECT_EQ(page.height(), 1754);
    const int w = page.width(), h = page.height();
    EXPECT_GT(page.ink(0, 0, w, h / 20), 200) << "title line";
    EXPECT_GT(page.ink(0, h / 20, w, h / 4), 1000) << "settings and fraction table";
    EXPECT_EQ(page.ink(0, h / 3, w, h), 0) << "nothing below the report";
}

}  // namespace
}  // namespace kvo::e2e
