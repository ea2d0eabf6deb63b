#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    EXPECT_EQ(contents(dir / "chromatogram.csv"), "time_min,A [mAU],\"'=B\"\n0,1,2\n"
                                                      "0.008333,,4\n")
        << "rows reach the file at the first flush";
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "events.log"),
              "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
              "-0.05\tDetector\tstate\t0\t0\t0\t0\tbefore\n"
              "0.05\tDetector\terror\t0\t0\t0\t0\tlost\n");
    EXPECT_EQ(contents(dir / "spectra.csv"), "time_min,250 nm [mAU],251 nm [mAU]\n0,0.5,0.25\n");
    EXPECT_TRUE(fs::exists(dir / "chromatogram.png"));
    ASSERT_EQ(recorder.losses().size(), 1u);
    EXPECT_EQ(recorder.losses().front(), "A 1 samples (0.5 s) in 1 gap");
}

// A module that names every channel alike still gets columns a user can
// tell apart, in the file, the plot's legend and the losses alike.
TEST(RunRecorder, ChannelsOfOneNameGetALetterEach) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openData({{"Detector", "mV"}, {"Detector", "mV"}, {"Math", "mV"}, {"Detector", "mV"}}, 0.5, false,
                      0.0, "");
    recorder.startRun(0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t c = 0; c < 4; ++c) recorder.sample(c, 1.0);
    for (std::size_t c = 0; c < 4; ++c) recorder.sample(c, c == 1 ? nan : 2.0);
    for (std::size_t c = 0; c < 4; ++c) recorder.sample(c, 3.0);
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "chromatogram.csv").substr(0, contents(dir / "chromatogram.csv").find('\n')),
              "time_min,Detector A [mV],Detector B [mV],Math [mV],Detector C [mV]");
    EXPECT_EQ(recorder.losses(), std::vector<std::string>{"Detector B 1 samples (0.5 s) in 1 gap"});
}

TEST(RunOutput, NamesSharedByChannelsAreMadeDistinct) {
    const struct {
        std::vector<std::string> given, made;
    } cases[] = {
        {{"Detector A", "Detector B"}, {"Detector A", "Detector B"}},
        {{"Detector", "Detector", "Detector", "Detector"}, {"Detector A", "Detector B", "Detector C", "Detector D"}},
        {{"X", "Y", "X"}, {"X A", "Y", "X B"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names = c.given;
        makeNamesDistinct(names);
        EXPECT_EQ(names, c.made);
    }
    std::vector<std::string> many(30, "Input");
    makeNamesDistinct(many);
    EXPECT_EQ(many.front(), "Input 1");
    EXPECT_EQ(many.back(), "Input 30");
}

// A signal box's files: the signal rows counted, and its input edges in
// events.csv beside the log.
TEST(RunRecorder, SignalRowsAndInputEdges) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openInputEdges();
    // A signal the module never samples is left out of the file.
    recorder.openSignals({"Input3 Voltage [mV]", "Input Signal 3", "Input Signal 2", "Input \"4\", spare"});
    recorder.startRun(0.0);
    recorder.signalSample(0, 0.5, 700.0);
    recorder.signalSample(2, 0.75, 1.0);
    recorder.signalSample(0, 0.8, std::nan(""));  // a poll without a new sample: an empty cell
    recorder.signalSample(0, 0.8, 701.0);  // a catch-up poll the clock dates alike: the next tick
    recorder.signalSample(2, 0.8, 0.0);    // another signal of the same poll keeps its time
    recorder.signalSample(4, 1.0, 2.0);  // no such signal: no row
    recorder.inputEdge(0.25, 1, true);
    recorder.inputEdge(1.5, 3, false);
    EXPECT_EQ(recorder.signalRows(), 5u);
    EXPECT_EQ(recorder.inputEdges(), 2u);
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "events.csv"), "time_min,input,level\n0.25,1,1\n1.5,3,0\n");
    EXPECT_EQ(contents(dir / "signals.csv"), "time_min,Input3 Voltage [mV],Input Signal 2\n0.5,700,\n0.75,,1\n0.8,,\n0.800017,701,\n0.8,,0\n");
    EXPECT_FALSE(fs::exists(dir / "chromatogram.png"));
}

// Once its folder is open the run goes by the folder's descriptor alone.
// Someone who may write the folder above renames the run's folder during
// the run and puts a link to a folder of his own in its place, with a
// signals.csv of his and links to a file of the user's at every name the
// run's temporaries may take: the end of the run reads nothing of his and
// writes nothing into his folder or through his links, and the run's files
// are whole in the folder it opened.
TEST(RunRecorder, AFolderSwappedForALinkDuringTheRunIsNotFollowed) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    const fs::path moved = temp.path() / "moved";
    const fs::path theirs = temp.path() / "theirs";
    const fs::path victim = temp.path() / "victim.txt";
    fs::create_directory(theirs);
    std::ofstream(theirs / "signals.csv") << "time_min,forged\n1,2\n";
    std::ofstream(victim) << "precious\n";
    RunRecorder recorder(dir, false, false);
    recorder.openData({{"A", "mAU"}}, 0.5, false, 0.0, "");
    recorder.openSignals({"Used", "Never sampled"});  // the empty column has the file rewritten at the end
    recorder.startRun(0.0);
    recorder.sample(0, 1.0);
    recorder.sample(0, 2.0);
    recorder.signalSample(0, 0.5, 7.0);
    recorder.flush(1.0, true);

    fs::rename(dir, moved);
    fs::create_directory_symlink(theirs, dir);
    std::vector<std::string> planted;
    for (int serial = 1; serial <= 64; ++serial) {
        const std::string name = ".signals.csv.tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial);
        fs::create_symlink(victim, theirs / name);
        planted.push_back(name);
    }
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_TRUE(recorder.newWriteFailures().empty());

    EXPECT_EQ(contents(victim), "precious\n");
    EXPECT_EQ(contents(theirs / "signals.csv"), "time_min,forged\n1,2\n");
    std::vector<std::string> inTheirs;
    for (const auto& entry : fs::directory_iterator(theirs))
        if (entry.path().filename() != "signals.csv") inTheirs.push_back(entry.path().filename());
    std::sort(inTheirs.begin(), inTheirs.end());
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(inTheirs, planted) << "the link's folder got a file";
    EXPECT_EQ(contents(moved / "signals.csv"), "time_min,Used\n0.5,7\n");
    EXPECT_EQ(contents(moved / "chromatogram.csv"), "time_min,A [mAU]\n0,1\n0.008333,2\n");
    EXPECT_EQ(contents(moved / "chromatogram.png").substr(0, 4), "\x89PNG");
}

// A collector's delay marker moves at every poll: in the log only when verbose.
TEST(RunRecorder, FractionDelayMarkersAreLoggedOnlyWhenVerbose) {
    for (bool verbose : {false, true}) {
        testing::TempFolder temp;
        RunRecorder recorder(temp.path(), true, verbose);
        recorder.startRun(0.0);
        for (const char* text : {"Fraction Delay (occurrence 0, at 0.1 min)", " (occurrence 0, at 0.2 min)",
                                 "Tube 1 (A1) (occurrence 0, at 0.3 min)"}) {
            EventRecord r = record(30.0, EventKind::Event, text);
            r.ownMinutes = std::atof(std::strstr(text, "at ") + 3);
            recorder.log(r);
        }
        EXPECT_TRUE(recorder.close(Chromatogram{}));
        const std::string log = contents(temp.path() / "events.log");
        // A marker's time is a place on the signal: its line keeps the time it was heard.
        if (verbose) {
            EXPECT_NE(log.find("\n0.5\tDetector\tevent\t0\t0\t0\t0\tFraction Delay"), std::string::npos) << log;
        }
        EXPECT_NE(log.find("\n0.3\tDetector\tevent\t0\t0\t0\t0\tTube 1 (A1)"), std::string::npos) << log;
        EXPECT_EQ(log.find("Fraction Delay") != std::string::npos, verbose) << log;
        EXPECT_NE(log.find("Tube 1 (A1)"), std::string::npos) << log;
        EXPECT_NE(log.find("at 0.2 min"), std::string::npos) << log;
    }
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
              "0.02\tDetector\tdata\t0\t0\t0\t0\t\n"
              "0.03\tDetector\trun\t0\t0\t0\t0\trun failed: no instrument\n");
    EXPECT_FALSE(fs::exists(dir / "chromatogram.csv")) << "no data files for a run that had no channels";
    EXPECT_TRUE(recorder.losses().empty());
}

// A full disk (here a file size limit, which the large spectra file meets
// first) ends the spectra at a whole row while the small chromatogram goes
// on to the end; the failure is told once, and the counts and losses are
// those of the files.
TEST(RunRecorder, AFileThatCannotTakeMoreEndsAtARowAndTheOthersGoOn) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openData({{"A", "mAU"}}, 0.5, true, 0.5, "mAU");
    recorder.startRun(0.0);
    std::vector<double> wavelengths, spectrum;
    for (int nm = 200; nm < 300; ++nm) {
        wavelengths.push_back(nm);
        spectrum.push_back(nm * 0.25);  // about 6 bytes a point: a row of about 700 bytes
    }
    std::vector<std::string> told;
    {
        testing::FileSizeLimit limit(4000);
        for (int i = 0; i < 40; ++i) {
            recorder.sample(0, i);
            recorder.spectrum(spectrum.data(), spectrum.size(), wavelengths);
            recorder.flush(i * 0.5, false);
            for (const std::string& failure : recorder.newWriteFailures()) told.push_back(failure);
        }
    }
    // Room again: a file that failed stays as it ended.
    recorder.finishRows();
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    for (const std::string& failure : recorder.newWriteFailures()) told.push_back(failure);
    EXPECT_EQ(told, std::vector<std::string>{"cannot write " + (dir / "spectra.csv").string() + ": File too large"})
        << "told once";
    const std::string spectra = contents(dir / "spectra.csv");
    ASSERT_FALSE(spectra.empty());
    EXPECT_EQ(spectra.back(), '\n') << "no row cut short";
    std::istringstream lines(spectra);
    std::size_t rows = 0;
    for (std::string line; std::getline(lines, line); ++rows)
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 100) << "row " << rows;
    ASSERT_GE(rows, 2u);
    EXPECT_EQ(recorder.spectra(), rows - 1) << "the spectra in the file, not those given to it";
    EXPECT_EQ(recorder.rows(), 40u);
    const std::string chromatogram = contents(dir / "chromatogram.csv");
    EXPECT_EQ(chromatogram.substr(chromatogram.rfind('\n', chromatogram.size() - 2) + 1), "0.325,39\n")
        << "the chromatogram goes on to the end";
    EXPECT_TRUE(recorder.writeFailed());
    EXPECT_EQ(recorder.losses(), std::vector<std::string>{"spectra.csv: " + std::to_string(40 - (rows - 1)) +
                                                          " rows not written (File too large)"});
}

// A plot the disk has no room for (here a file size limit the small CSV
// files stay below) is told with its reason in events.log, which is still
// open, and among the losses; the data files are whole.
TEST(RunRecorder, APlotThatCannotBeDrawnIsToldInTheLogAndTheLosses) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openData({{"A", "mAU"}}, 0.5, false, 0.0, "");
    recorder.startRun(0.0);
    for (int i = 0; i < 20; ++i) recorder.sample(0, i * 0.5);
    recorder.log(record(10.0, EventKind::Run, "run complete"));
    recorder.finishRows();
    {
        testing::FileSizeLimit limit(2000);
        EXPECT_FALSE(recorder.close(Chromatogram{}));
    }
    EXPECT_EQ(recorder.plotFailure(), "File too large");
    EXPECT_FALSE(fs::exists(dir / "chromatogram.png"));
    const std::string log = contents(dir / "events.log");
    EXPECT_NE(log.find("0.166667\tstation\trun\t0\t0\t0\t0\tcould not draw chromatogram.png: File too large\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(recorder.losses(), std::vector<std::string>{"chromatogram.png not drawn (File too large)"});
    EXPECT_TRUE(recorder.writeFailed());
    EXPECT_EQ(recorder.rows(), 20u);
    EXPECT_EQ(contents(dir / "chromatogram.csv").back(), '\n');
}

// The default folder comes once the instrument answered: until then the
// recorder keeps its log lines, and a run that never got so far writes
// nothing anywhere.
TEST(RunRecorder, AFolderGivenLaterGetsTheLinesLoggedBefore) {
    testing::TempFolder temp;
    RunRecorder never(false);
    never.setProvisionalZero(1.0);
    never.log(record(2.0, EventKind::Error, "no instrument"));
    EXPECT_TRUE(never.close(Chromatogram{}));
    EXPECT_TRUE(fs::is_empty(temp.path()));

    RunRecorder later(false);
    EXPECT_FALSE(later.hasFolder());
    EXPECT_EQ(later.folder(), fs::path());
    later.setProvisionalZero(1.0);
    later.log(record(2.5, EventKind::State, "heard"));
    const fs::path dir = temp.path() / "run";
    later.useFolder(dir, false);
    later.startRun(4.0);
    later.log(record(7.0, EventKind::Error, "late"));
    EXPECT_TRUE(later.close(Chromatogram{}));
    EXPECT_EQ(contents(dir / "events.log"),
              "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
              "-0.025\tDetector\tstate\t0\t0\t0\t0\theard\n"
              "0.05\tDetector\terror\t0\t0\t0\t0\tlate\n");
}

}  // namespace
}  // namespace kvo::station
