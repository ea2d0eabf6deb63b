#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "kvo/station/run_recorder.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

namespace fs = std::filesystem;

using testing::contents;

EventRecord record(double seconds, EventKind kind, std::string text) {
    EventRecord r;
    r.seconds = seconds;
    r.source = "Detector";
    r.kind = kind;
    r.text = std::move(text);
    return r;
}

TEST(RunRecorder, LogsOnTheRunsTimeBaseAndRowsAsTheyCome) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    EXPECT_TRUE(fs::exists(dir / "events.log")) << "the log exists before any instrument is reached";
    recorder.setProvisionalZero(1.0);
    recorder.log(record(2.0, EventKind::State, "before"));
    recorder.log(record(2.5, EventKind::Data, "data"));  // not without --verbose
    recorder.openData({{"A", "mAU"}, {"=B", ""}}, 0.5, true, 1.0, "mAU");
    recorder.startRun(5.0);
    recorder.log(record(8.0, EventKind::Error, "lost"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    recorder.sample(0, 1.0);
    recorder.sample(1, 2.0);
    recorder.sample(0, nan);
    recorder.sample(1, 4.0);
    const double spectrum[] = {0.5, 0.25};
    recorder.spectrum(spectrum, 2, {250, 251});
    recorder.flush(6.0, false);
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "time_min,A [mAU],\"'=B\"\n0,1,2\n" +
                                                      formatNumber(0.5 / 60.0) + ",,4\n")
        << "rows reach the file at the first flush";
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "events.log"),
              "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
              "-0.05000\tDetector\tstate\t0\t0\t0\t0\tbefore\n"
              "0.05000\tDetector\terror\t0\t0\t0\t0\tlost\n");
    EXPECT_EQ(contents(dir / "spectra.csv"), "time_min,250 nm [mAU],251 nm [mAU]\n0,0.5,0.25\n");
    EXPECT_TRUE(fs::exists(dir / "chromatogram.png"));
    ASSERT_EQ(recorder.losses().size(), 1u);
    EXPECT_EQ(recorder.losses().front(), "A 1 samples (0.5 s) in 1 gap");
}

// A signal box's files: the signal rows counted, and its input edges in
// events.csv beside the log.
TEST(RunRecorder, SignalRowsAndInputEdges) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openInputEdges();
    recorder.openSignals({"Input3 Voltage [mV]", "Input Signal 2"});
    recorder.startRun(0.0);
    recorder.signalSample(0, 0.5, 700.0);
    recorder.signalSample(1, 0.75, 1.0);
    recorder.signalSample(2, 1.0, 2.0);  // no such signal: no row
    recorder.inputEdge(0.25, 1, true);
    recorder.inputEdge(1.5, 3, false);
    EXPECT_EQ(recorder.signalRows(), 2u);
    EXPECT_EQ(recorder.inputEdges(), 2u);
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "events.csv"), "time_min,input,level\n0.25,1,1\n1.5,3,0\n");
    EXPECT_EQ(contents(dir / "signals.csv"), "time_min,Input3 Voltage [mV],Input Signal 2\n0.5,700,\n0.75,,1\n");
    EXPECT_FALSE(fs::exists(dir / "chromatogram.png"));
}

TEST(RunRecorder, ARunThatNeverStartedLogsFromTheOpeningAndVerboseKeepsData) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, true);
    recorder.setProvisionalZero(3.0);
    recorder.log(record(4.2, EventKind::Data, ""));
    recorder.log(record(4.8, EventKind::Run, "run failed: no instrument"));
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "events.log"),
              "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
              "0.02000\tDetector\tdata\t0\t0\t0\t0\t\n"
              "0.03000\tDetector\trun\t0\t0\t0\t0\trun failed: no instrument\n");
    EXPECT_FALSE(fs::exists(dir / "chromatogram.csv")) << "no data files for a run that had no channels";
    EXPECT_TRUE(recorder.losses().empty());
}

}  // namespace
}  // namespace kvo::station
