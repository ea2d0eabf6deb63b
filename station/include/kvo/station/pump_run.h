// What `station run` needs of a pump beyond a detector's run: the method
// node a pump channel takes, the default gradient the station runs when no
// method file is given, one sample of the pump (set point, delivered flow,
// pressure and composition) and pump.csv, where the samples go row by row.
//
// Pure helpers and a writer owned by the run; all called on the station's
// main thread only. The writer writes into a stream that the run flushes
// to its file.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KvoHost_h.h"
#include "PumpGradient.h"

class CKeyNode;

namespace kvo::station {

// The child of a pump method node that holds the pump-specific part.
inline constexpr const wchar_t* kPumpSpecificChild = L"LCSpecificMethod";

// The node a pump channel's ILC::SetMethod loads: the pump-specific part
// with the gradient in the child "LCSpecificMethod", and the gradient once
// more beside it, where the channel reads its own solvent's column. A tree
// as the module saves its method (specific keys and "PumpGradient" side by
// side) is wrapped; a tree that has the child already keeps it, and a
// gradient on only one of the two levels is copied to the other. Answers
// null when the tree holds no gradient at either level.
std::unique_ptr<CKeyNode> pumpMethodNode(const CKeyNode& tree);

// The station's own gradient for a run of `seconds`: a flow step and a
// composition ramp, so that a run without a method file moves both. 0.5
// ml/min of A for the first quarter, then a step to 1 ml/min, then over
// the next half a ramp from 100 % A to 40/30/20/10 %A..%D, held to the end.
std::vector<CPumpGradientRow> defaultPumpGradient(double seconds);

// The set point of a pump whose channels 0..solvents-1 deliver solvents A..:
// what the runner gives those channels together at a table's total flow and
// shares (a single-channel pump takes only its solvent's part of the total).
double pumpSetFlow(double total, const double shares[CPumpGradient::kSolvents], std::size_t solvents);

// One reading of the pump at `minutes` of the run. An empty value is one
// the pump did not measure, or shares while no flow is delivered (the
// proportions of nothing are no composition).
struct PumpSample {
    double minutes = 0.0;
    std::optional<double> setFlow;   // ml/min, what the method gives at that time
    std::optional<double> flow;      // ml/min delivered, the channels' flows summed
    std::optional<double> pressure;  // MPa
    std::array<std::optional<double>, CPumpGradient::kSolvents> shares{};  // A..D [%]

    // While the link is down the module still answers what it last read:
    // no reading of that time is the pump's, only the set point stands.
    void forgetReadings() {
        flow.reset();
        pressure.reset();
        shares.fill(std::nullopt);
    }
};

// The delivered composition from each channel's delivered flow (channel i
// delivers solvent i; missing channels deliver nothing): shares rounded to
// tenths summing to 100, as the gradient's own. Fills `flow` and `shares`
// of the sample; a channel whose flow was not measured leaves both empty.
void setDeliveredFlows(PumpSample& sample, const std::vector<std::optional<double>>& channelFlows);

// What the module answers of the pump at one moment: each channel's
// delivered flow and the pressure (empty: not measured).
struct PumpReadings {
    std::vector<std::optional<double>> flows;
    std::optional<double> pressure;
    bool operator==(const PumpReadings& other) const { return flows == other.flows && pressure == other.pressure; }
};
// The module's poll may land between the calls of one reading, so that its
// flow is one poll's and its pressure the next one's: read again until two
// readings in a row agree (one poll's values), at most `attempts` times;
// answers the last reading.
PumpReadings steadyPumpReadings(const std::function<PumpReadings()>& read, int attempts = 5);

// Whether the pump channel answers a measured pressure: its status has been
// read from the pump since the link came up. Reads the module's state only.
bool pumpMeasures(ILC* pump, long devNo, long channel);

// pump.csv: "time_min", "Flow set point [ml/min]", "Flow [ml/min]",
// "Pressure [MPa]", then "A [%]".. for the solvents the pump delivers (one
// per channel, at most four); one row per sample at its own time; an
// empty value is an empty cell.
class PumpWriter {
public:
    // `solvents` is clamped to 1..4.
    PumpWriter(std::ostream& out, std::size_t solvents);
    void add(const PumpSample& sample);
    std::size_t rowsWritten() const { return m_rows; }
    // The columns after time_min, name and unit, for the plot's legend.
    const std::vector<std::pair<std::string, std::string>>& columns() const { return m_columns; }
    // The sample's values in column order (NaN for an empty value).
    std::vector<double> values(const PumpSample& sample) const;

private:
    std::ostream& m_out;
    std::vector<std::pair<std::string, std::string>> m_columns;
    std::size_t m_rows = 0;
};

}  // namespace kvo::station
