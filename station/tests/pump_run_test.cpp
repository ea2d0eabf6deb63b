#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "kvo/station/pump_run.h"
#include "kvo/station/run_output.h"
#include "kvo/station/run_recorder.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

namespace fs = std::filesystem;

std::vector<CPumpGradientRow> pumpTestRows() {
    CPumpGradientRow first;
    first.m_dFlow = 1.0;
    CPumpGradientRow second;
    second.m_dTime = 2.0;
    second.m_dFlow = 2.0;
    second.m_dPercent[0] = 50.0;
    second.m_dPercent[1] = 50.0;
    return {first, second};
}

// A method as the module saves it: its specific keys and the table beside them.
CKeyNode pumpSavedMethod() {
    CKeyNode saved(L"Method");
    saved.SetValue(L"MaxPressure", 35.0);
    CPumpGradient gradient;
    EXPECT_TRUE(gradient.SetRows(pumpTestRows()));
    gradient.Save(&saved);
    return saved;
}

TEST(PumpMethodNode, GivesTheTableOnBothLevelsAndKeepsTheSpecificPart) {
    const CKeyNode saved = pumpSavedMethod();
    CKeyNode wrappedOuterOnly(L"Method");
    wrappedOuterOnly.AddChild(kPumpSpecificChild)->SetValue(L"MaxPressure", 35.0);
    wrappedOuterOnly.AddChild(CPumpGradient::kKeyName)->CopyFrom(saved.FindChild(CPumpGradient::kKeyName));
    CKeyNode wrappedInnerOnly(L"Method");
    wrappedInnerOnly.AddChild(kPumpSpecificChild)->CopyFrom(saved);
    struct Case {
        const char* name;
        const CKeyNode* tree;
    };
    for (const Case& c : {Case{"as the module saves it", &saved}, Case{"wrapped, table outside", &wrappedOuterOnly},
                          Case{"wrapped, table inside", &wrappedInnerOnly}}) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CKeyNode> node = pumpMethodNode(*c.tree);
        ASSERT_TRUE(node);
        const CKeyNode* specific = node->FindChild(kPumpSpecificChild);
        ASSERT_TRUE(specific);
        double maxPressure = 0.0;
        EXPECT_TRUE(specific->GetValue(L"MaxPressure", &maxPressure));
        EXPECT_EQ(maxPressure, 35.0);
        // Each level as the runtime reads it: the outer one for the channel's
        // solvent column, the inner one with the specific part.
        for (CKeyNode* level : {node.get(), node->FindChild(kPumpSpecificChild)}) {
            CPumpGradient read;
            ASSERT_TRUE(read.Load(level));
            EXPECT_EQ(read.GetRows(), pumpTestRows());
        }
    }
    CKeyNode none(L"Method");
    none.AddChild(kPumpSpecificChild)->SetValue(L"MaxPressure", 35.0);
    EXPECT_FALSE(pumpMethodNode(none)) << "a method without a table runs nothing";
}

TEST(DefaultPumpGradient, StepsTheFlowThenRampsTheCompositionOverTheRun) {
    CPumpGradient gradient;
    ASSERT_TRUE(gradient.SetRows(defaultPumpGradient(60.0))) << "the runtime takes the station's table";
    struct Point {
        double minutes, flow, a, b, c, d;
    };
    const Point points[] = {
        {0.0, 0.5, 100, 0, 0, 0},    {0.249, 0.5, 100, 0, 0, 0}, {0.25, 1.0, 100, 0, 0, 0},
        {0.5, 1.0, 70, 15, 10, 5},   {0.75, 1.0, 40, 30, 20, 10}, {1.0, 1.0, 40, 30, 20, 10},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.minutes);
        double flow = 0.0, shares[CPumpGradient::kSolvents] = {};
        ASSERT_TRUE(gradient.Evaluate(p.minutes, flow, shares));
        EXPECT_NEAR(flow, p.flow, 1e-9);
        EXPECT_NEAR(shares[0], p.a, 1e-9);
        EXPECT_NEAR(shares[1], p.b, 1e-9);
        EXPECT_NEAR(shares[2], p.c, 1e-9);
        EXPECT_NEAR(shares[3], p.d, 1e-9);
    }
}

TEST(PumpSample, CompositionFromTheChannelsDeliveredFlows) {
    using Flows = std::vector<std::optional<double>>;
    struct Case {
        const char* name;
        Flows flows;
        std::optional<double> flow;
        std::vector<std::optional<double>> shares;
    };
    const Case cases[] = {
        {"four channels", {0.4, 0.3, 0.2, 0.1}, 1.0, {40.0, 30.0, 20.0, 10.0}},
        {"thirds sum to 100", {1.0, 1.0, 1.0, 0.0}, 3.0, {33.4, 33.3, 33.3, 0.0}},
        {"two channels fitted", {0.25, 0.75}, 1.0, {25.0, 75.0, 0.0, 0.0}},
        {"hundredths", {0.07, 0.21, 0.02}, 0.3, {23.3, 70.0, 6.7, 0.0}},
        {"no flow: no composition", {0.0, 0.0, 0.0, 0.0}, 0.0, {{}, {}, {}, {}}},
        {"a channel not measured", {0.4, std::nullopt, 0.2, 0.1}, std::nullopt, {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpSample sample;
        setDeliveredFlows(sample, c.flows);
        ASSERT_EQ(sample.flow.has_value(), c.flow.has_value());
        // The total as the user reads it: 0.4 + 0.3 + 0.2 + 0.1 is 1, not 0.9999999999999999.
        if (c.flow) {
            EXPECT_EQ(formatNumber(*sample.flow), formatNumber(*c.flow));
        }
        double sum = 0.0;
        for (std::size_t i = 0; i < c.shares.size(); ++i) {
            ASSERT_EQ(sample.shares[i].has_value(), c.shares[i].has_value()) << i;
            if (!c.shares[i]) continue;
            EXPECT_NEAR(*sample.shares[i], *c.shares[i], 1e-9) << i;
            sum += *sample.shares[i];
        }
        if (c.shares.front()) {
            EXPECT_NEAR(sum, 100.0, 1e-9);
        }
    }
}

// The channels' flows come as a pump module forms them from the wire's
// total and shares (share x total / 100), each with its product's binary
// noise (73.4 % of 1 ml/min is 0.7340000000000001): the delivered flow, their
// sum, is the total as the wire gave it, never 1.0000000000000002.
TEST(PumpSample, TheDeliveredFlowHasTheDigitsOfTheWire) {
    std::size_t checked = 0;
    for (const double total : {1.0, 0.5, 0.733, 2.345, 10.0}) {
        for (int tenths = 0; tenths <= 1000; tenths += 3) {
            const double a = tenths / 10.0, rest = (1000 - tenths) / 10.0;
            const double shares[][4] = {{a, rest, 0.0, 0.0}, {a, rest / 2, rest / 4, rest / 4}};
            for (const auto& four : shares) {
                std::vector<std::optional<double>> flows;
                for (double share : four) flows.push_back(share * total / 100.0);
                PumpSample sample;
                setDeliveredFlows(sample, flows);
                ASSERT_TRUE(sample.flow);
                ASSERT_EQ(formatNumber(*sample.flow), formatNumber(total)) << a << " % of " << total;
                ++checked;
            }
            // A single-channel pump's set point, the table's total times %A.
            const double single[CPumpGradient::kSolvents] = {a, rest, 0.0, 0.0};
            const double part = std::round(total * 1000.0) * tenths / 1e6;  // the decimal: at most 6 places
            ASSERT_EQ(formatNumber(pumpSetFlow(total, single, 1)), formatNumber(part)) << a << " % of " << total;
        }
    }
    EXPECT_GT(checked, 1000u);
}

// What the runner gives the pump's channels together: the whole table's
// flow when every solvent is one of its channels, else the part of the
// solvents it has.
// A pump whose poll lands between the flow and the pressure of a reading:
// the row takes both from one poll (the demo pump's pressure is a tenth of
// its flow), and a pump that changes at every read gives its last reading.
TEST(PumpSample, FlowAndPressureComeFromOnePoll) {
    double flow = 1.0;
    int calls = 0;
    auto read = [&] {
        PumpReadings now;
        now.flows.push_back(flow);
        if (++calls == 1) flow = 2.0;  // the poll between the two calls
        now.pressure = flow * 0.1;
        return now;
    };
    const PumpReadings steady = steadyPumpReadings(read);
    ASSERT_EQ(steady.flows.size(), 1u);
    ASSERT_TRUE(steady.flows[0] && steady.pressure);
    EXPECT_DOUBLE_EQ(*steady.pressure, *steady.flows[0] * 0.1);

    calls = 0;
    const PumpReadings restless = steadyPumpReadings([&] {
        ++calls;
        return PumpReadings{{static_cast<double>(calls)}, 0.1 * calls};
    }, 3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(restless, (PumpReadings{{3.0}, 0.1 * 3}));
}

TEST(PumpSetFlow, IsThePartOfTheSolventsThePumpDelivers) {
    const double ramp[CPumpGradient::kSolvents] = {40.0, 30.0, 20.0, 10.0};
    const double thirds[CPumpGradient::kSolvents] = {33.4, 33.3, 33.3, 0.0};
    const struct {
        const char* name;
        const double* shares;
        std::size_t solvents;
        double expected;
    } cases[] = {
        {"a single-channel pump: solvent A alone", ramp, 1, 0.8},
        {"two channels: A and B", ramp, 2, 1.4},
        {"four channels: the total", ramp, 4, 2.0},
        {"four channels, rounded shares: still the total", thirds, 4, 2.0},
        {"more channels than solvents: the total", ramp, 6, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(pumpSetFlow(2.0, c.shares, c.solvents), c.expected, 1e-12);
    }
}

TEST(PumpRecorder, WritesEachReadingAtItsTimeAndPlotsPumpPng) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openPump(0.2, 4);
    recorder.startRun(0.0);
    PumpSample first;
    first.minutes = 0.0;
    first.setFlow = 0.5;
    setDeliveredFlows(first, {0.0, 0.0});
    first.pressure = 0.1;
    PumpSample late;  // read a grid point late: its own time, not the grid's
    late.minutes = 0.7 / 60.0;
    late.setFlow = 1.0;
    setDeliveredFlows(late, {0.75, 0.25});
    recorder.pumpSample(first);
    recorder.pumpSample(late);
    EXPECT_EQ(recorder.pumpRows(), 2u);
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(testing::contents(dir / "pump.csv"),
              "time_min,Flow set point [ml/min],Flow [ml/min],Pressure [MPa],A [%],B [%],C [%],D [%]\n"
              "0,0.5,0,0.1,,,,\n"
                  "0.011667,1,1,,75,25,0,0\n");
    EXPECT_TRUE(fs::exists(dir / "pump.png"));
    EXPECT_FALSE(fs::exists(dir / "chromatogram.png"));
    EXPECT_TRUE(recorder.losses().empty());
}

// A pump of fewer channels has only their composition columns: a
// single-channel pump's solvent A, nothing it cannot deliver.
TEST(PumpRecorder, HasTheCompositionColumnsOfThePumpsChannels) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openPump(0.2, 1);
    recorder.startRun(0.0);
    PumpSample sample;
    sample.setFlow = 0.4;
    setDeliveredFlows(sample, {0.4});
    sample.pressure = 0.12;
    recorder.pumpSample(sample);
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(testing::contents(dir / "pump.csv"),
              "time_min,Flow set point [ml/min],Flow [ml/min],Pressure [MPa],A [%]\n"
              "0,0.4,0.4,0.12,100\n");
}

}  // namespace
}  // namespace kvo::station
