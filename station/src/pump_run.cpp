#include "kvo/station/pump_run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/run_output.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"
#include "run_session.h"

namespace kvo::station {

namespace {

constexpr LPCTSTR kGradientKey = CPumpGradient::kKeyName;

}  // namespace

std::unique_ptr<CKeyNode> pumpMethodNode(const CKeyNode& tree) {
    auto node = std::make_unique<CKeyNode>(L"Method");
    const CKeyNode* specific = tree.FindChild(kPumpSpecificChild);
    if (specific) {
        node->CopyFrom(tree);
    } else {
        // A method as the module saves it: all of it is the specific part.
        node->AddChild(kPumpSpecificChild)->CopyFrom(tree);
    }
    CKeyNode* inner = node->FindChild(kPumpSpecificChild);
    const CKeyNode* innerGradient = inner->FindChild(kGradientKey);
    const CKeyNode* outerGradient = node->FindChild(kGradientKey);
    if (!innerGradient && !outerGradient) return nullptr;
    if (!outerGradient) node->AddChild(kGradientKey)->CopyFrom(innerGradient);
    else if (!innerGradient) inner->AddChild(kGradientKey)->CopyFrom(outerGradient);
    return node;
}

namespace {

// The decimals of a value as the instrument gave it: its text at 15
// significant digits, so that the binary noise of a product or quotient
// formed on the way (0.734 from 73.4 % of 1 ml/min coming out as
// 0.7340000000000001) does not count as digits. No instrument resolves 15.
int decimalsOf(double value) {
    if (!std::isfinite(value) || value == 0.0) return 0;
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific, 14);
    if (ec != std::errc()) return 0;
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    const std::size_t e = written.find('e');
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), written.data() + written.size(),
                    exponent);
    std::string_view mantissa = written.substr(0, e);
    while (mantissa.back() == '0') mantissa.remove_suffix(1);
    if (mantissa.back() == '.') mantissa.remove_suffix(1);
    const std::size_t point = mantissa.find('.');
    const int fraction = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    return std::max(0, fraction - exponent);
}

// `value` at `decimals` places: the double nearest that decimal, so that it
// reads as the decimal it is.
double atDecimals(double value, int decimals) {
    if (decimals > 15) return value;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    return std::isfinite(rounded) ? rounded : value;
}

// The sum of values as the user reads it: the sum of decimals of at most
// d places has at most d places, so the binary sum's error (0.4 + 0.3 +
// 0.2 + 0.1 giving 0.9999999999999999) is rounded away, never a true digit.
double decimalSum(const double* values, std::size_t count) {
    double sum = 0.0;
    int decimals = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i];
        decimals = std::max(decimals, decimalsOf(values[i]));
    }
    return atDecimals(sum, decimals);
}

}  // namespace

std::vector<CPumpGradientRow> defaultPumpGradient(double seconds) {
    const double length = std::max(seconds, 1.0) / 60.0;
    auto row = [](double minutes, double flow, std::array<double, CPumpGradient::kSolvents> shares) {
        CPumpGradientRow r;
        r.m_dTime = minutes;
        r.m_dFlow = flow;
        for (int i = 0; i < CPumpGradient::kSolvents; ++i) r.m_dPercent[i] = shares[static_cast<std::size_t>(i)];
        return r;
    };
    // Two rows of one time make the step.
    return {row(0.0, 0.5, {100, 0, 0, 0}), row(length / 4, 0.5, {100, 0, 0, 0}), row(length / 4, 1.0, {100, 0, 0, 0}),
            row(length * 3 / 4, 1.0, {40, 30, 20, 10})};
}

void setDeliveredFlows(PumpSample& sample, const std::vector<std::optional<double>>& channelFlows) {
    sample.flow.reset();
    sample.shares.fill(std::nullopt);
    double flows[CPumpGradient::kSolvents] = {};
    std::vector<double> all;
    for (std::size_t i = 0; i < channelFlows.size(); ++i) {
        if (!channelFlows[i]) return;
        if (i < CPumpGradient::kSolvents) flows[i] = *channelFlows[i];
        all.push_back(*channelFlows[i]);
    }
    if (channelFlows.empty()) return;
    const double total = decimalSum(all.data(), all.size());
    sample.flow = total;
    if (!(total > 0.0)) return;
    double percent[CPumpGradient::kSolvents];
    for (int i = 0; i < CPumpGradient::kSolvents; ++i) percent[i] = flows[i] / total * 100.0;
    CPumpGradient::NormalizeShares(percent);
    for (int i = 0; i < CPumpGradient::kSolvents; ++i) sample.shares[static_cast<std::size_t>(i)] = percent[i];
}

PumpReadings steadyPumpReadings(const std::function<PumpReadings()>& read, int attempts) {
    PumpReadings last = read();
    for (int i = 1; i < attempts; ++i) {
        PumpReadings again = read();
        if (again == last) break;
        last = std::move(again);
    }
    return last;
}

bool pumpMeasures(ILC* pump, long devNo, long channel) {
    double pressure = 0.0;
    LONG measured = 0;
    return pump && pump->GetCurrentPressure(devNo, channel, &pressure, &measured) == S_OK && measured != 0;
}

double pumpSetFlow(double total, const double shares[CPumpGradient::kSolvents], std::size_t solvents) {
    // Every solvent delivered: the table's total itself, not a sum of
    // parts that rounding may move off it.
    if (solvents >= CPumpGradient::kSolvents) return total;
    const double part = decimalSum(shares, solvents);
    // A product of decimals of a and b places has at most a + b places (and
    // the percent two more): 73.4 % of 1 ml/min is 0.734, no more.
    return atDecimals(total * part / 100.0, decimalsOf(total) + decimalsOf(part) + 2);
}

PumpWriter::PumpWriter(std::ostream& out, std::size_t solvents) : m_out(out) {
    const std::size_t count = std::clamp<std::size_t>(solvents, 1, CPumpGradient::kSolvents);
    m_columns = {{"Flow set point", "ml/min"}, {"Flow", "ml/min"}, {"Pressure", "MPa"}};
    for (std::size_t i = 0; i < count; ++i) m_columns.push_back({std::string(1, char('A' + i)), "%"});
    writeReadingsHeader(m_out, m_columns.data(), m_columns.size());
}

std::vector<double> PumpWriter::values(const PumpSample& sample) const {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v(m_columns.size(), kNone);
    v[0] = sample.setFlow.value_or(kNone);
    v[1] = sample.flow.value_or(kNone);
    v[2] = sample.pressure.value_or(kNone);
    for (std::size_t i = 3; i < v.size(); ++i) v[i] = sample.shares[i - 3].value_or(kNone);
    return v;
}

void PumpWriter::add(const PumpSample& sample) {
    const auto row = values(sample);
    writeReadingsRow(m_out, sample.minutes, row.data(), row.size());
    ++m_rows;
}


// The run of a pump (Acquisition's steps, run_session.h): its gradient
// method set on every channel, its readings taken on a fixed grid while the
// runtime's runner moves the set points.

namespace run_detail {

namespace {

// A pump is read this often: its status poll brings new values every 100
// to 500 ms, and the gradient runner moves the set points every 100 ms.
constexpr double kPumpSampleSeconds = 0.2;

}  // namespace

// The method file's, or the module's own method with the station's gradient
// in place of its table.
std::unique_ptr<CKeyNode> Acquisition::pumpMethod(SubdeviceObject& object) {
    const std::string from = m_options.methodFile ? *m_options.methodFile : std::string("the module's method");
    std::unique_ptr<CKeyNode> node;
    if (m_methodTree) {
        // A file of one child per subdevice class, as the examples are, or the pump's method alone.
        const CKeyNode* own = m_methodTree->FindChild(widen(object.cls->name).c_str());
        node = pumpMethodNode(own ? *own : *m_methodTree);
    } else {
        CKeyNode own(L"Method");
        LONG count = -1;
        const HRESULT got =
            object.lc->GetMethod(kDevNo, object.channels.front().number, reinterpret_cast<BYTE*>(&own), &count, 0);
        if (FAILED(got)) throw RunFailure("the module did not give its pump method: GetMethod " + hr(got));
        CPumpGradient gradient;
        if (!gradient.SetRows(defaultPumpGradient(m_options.seconds)))
            throw RunFailure("the station's default gradient is no table the runtime takes");
        gradient.Save(&own);
        node = pumpMethodNode(own);
    }
    if (!node) throw RunFailure(from + " holds no gradient table (PumpGradient)");
    return node;
}

// The table the module holds once every channel took its column: the set
// points the runner gives at each time.
void Acquisition::keepPumpGradient() {
    CKeyNode own(L"Method");
    LONG count = -1;
    m_pumpGradientKnown =
        SUCCEEDED(master().lc->GetMethod(kDevNo, master().channels.front().number, reinterpret_cast<BYTE*>(&own),
                                         &count, 0)) &&
        m_pumpGradient.Load(&own);
    if (!m_pumpGradientKnown) stationRecord("the module's gradient could not be read back: pump.csv has no set points");
}

PumpSample Acquisition::readPump(double minutes) {
    PumpSample sample;
    sample.minutes = minutes;
    double total = 0.0, shares[CPumpGradient::kSolvents] = {};
    if (m_pumpGradientKnown && m_pumpGradient.Evaluate(minutes, total, shares))
        sample.setFlow = pumpSetFlow(total, shares, master().channels.size());
    const PumpReadings readings = steadyPumpReadings([&] {
        PumpReadings now;
        for (const Channel& channel : master().channels) {
            double flow = 0.0;
            LONG real = 0;
            const HRESULT got = master().lc->GetFlow(kDevNo, channel.number, &flow, &real);
            now.flows.push_back(SUCCEEDED(got) && real ? std::optional<double>(flow) : std::nullopt);
        }
        double pressure = 0.0;
        LONG real = 0;
        if (SUCCEEDED(master().lc->GetCurrentPressure(kDevNo, master().channels.front().number, &pressure, &real)) &&
            real)
            now.pressure = pressure;
        return now;
    });
    setDeliveredFlows(sample, readings.flows);
    sample.pressure = readings.pressure;
    return sample;
}

void Acquisition::runPump() {
    prepareRun();
    try {
        m_recorder->openPump(kPumpSampleSeconds, master().channels.size());
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    absorbEvents();  // what came before the start
    const HRESULT started = startAcrossLinkLoss(CONTROL_RUN_START, "start the run");
    if (FAILED(started)) throw RunFailure("the run did not start: Start " + hr(started));
    m_startClock = std::time(nullptr);
    // The runner's clock starts as the pump takes the run start.
    m_zero = stationRecord("run start: " + m_profile.name + " " + onTarget(m_options.target, describeTarget()) + ", " +
                           formatNumber(m_options.seconds) + " s");
    m_runStarted = true;
    m_recorder->startRun(m_zero);
    std::size_t next = 0;  // the grid point of the next reading
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_zero;
        absorbEvents();
        if (!m_pumpError.empty()) break;
        if (StopSignals::requested()) {
            stopAsked("the pump's run end and its last readings");
            break;
        }
        if (elapsed >= m_options.seconds) break;
        if (elapsed >= static_cast<double>(next) * kPumpSampleSeconds) {
            // Each reading at its own time; grid points the station slept
            // through are left out rather than read late under their time.
            PumpSample sample = readPump(elapsed / 60.0);
            if (m_outages.down()) sample.forgetReadings();
            m_recorder->pumpSample(sample);
            next = static_cast<std::size_t>(std::floor(elapsed / kPumpSampleSeconds)) + 1;
        }
        noteLinkBack();
        flushFiles(false);
        progress(elapsed, false);
        const double until = std::min(static_cast<double>(next) * kPumpSampleSeconds, m_options.seconds) -
                             (m_journal.elapsedSeconds() - m_zero);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(until));
        m_journal.waitForRecords(std::clamp(wait, std::chrono::milliseconds(1), kStopCheck));
    }
    const double ranFor = std::min(m_journal.elapsedSeconds() - m_zero, m_options.seconds);
    // An instrument error aborts the run, which stops the flow; the end of
    // a run holds the last set point until the instrument is closed.
    const HRESULT ended = start(m_pumpError.empty() ? CONTROL_RUN_END : CONTROL_RUN_ABORT);
    m_runEnded = true;
    m_endSeconds = m_journal.elapsedSeconds();
    if (FAILED(ended)) m_err << "station: run end: " << hr(ended) << "\n";
    m_recorder->pumpSample(readPump((m_endSeconds - m_zero) / 60.0));
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    if (!m_pumpError.empty()) {
        stationRecord("run aborted after " + after + " s: the pump reported " + m_pumpError);
        absorbEvents();
        progress(ranFor, true);
        throw RunFailure("the pump stopped the run after " + after + " s: " + m_pumpError);
    }
    recordRunEnd(ranFor);
}

}  // namespace run_detail

}  // namespace kvo::station
