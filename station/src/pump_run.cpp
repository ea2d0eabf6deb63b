#include "kvo/station/pump_run.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KeyNode.h"
#include "kvo/station/run_output.h"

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
    double total = 0.0;
    double flows[CPumpGradient::kSolvents] = {};
    for (std::size_t i = 0; i < channelFlows.size(); ++i) {
        if (!channelFlows[i]) return;
        if (i < CPumpGradient::kSolvents) flows[i] = *channelFlows[i];
        total += *channelFlows[i];
    }
    if (channelFlows.empty()) return;
    sample.flow = total;
    if (!(total > 0.0)) return;
    double percent[CPumpGradient::kSolvents];
    for (int i = 0; i < CPumpGradient::kSolvents; ++i) percent[i] = flows[i] / total * 100.0;
    CPumpGradient::NormalizeShares(percent);
    for (int i = 0; i < CPumpGradient::kSolvents; ++i) sample.shares[static_cast<std::size_t>(i)] = percent[i];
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
    double part = 0.0;
    for (std::size_t i = 0; i < solvents; ++i) part += shares[i];
    return total * part / 100.0;
}

PumpWriter::PumpWriter(std::ostream& out, std::size_t solvents) : m_out(out) {
    const std::size_t count = std::clamp<std::size_t>(solvents, 1, CPumpGradient::kSolvents);
    m_columns = {{"Flow set point", "ml/min"}, {"Flow", "ml/min"}, {"Pressure", "MPa"}};
    for (std::size_t i = 0; i < count; ++i) m_columns.push_back({std::string("%") + char('A' + i), ""});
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

}  // namespace kvo::station
