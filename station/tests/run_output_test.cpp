#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "kvo/station/run_output.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

TEST(RunOutput, NumbersReadBackExactlyAndIgnoreTheLocale) {
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(-2.5), "-2.5");
    EXPECT_EQ(formatNumber(1e-7), "1e-07");
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity()), "-inf");
    const double third = 1.0 / 3.0;
    EXPECT_EQ(std::stod(formatNumber(third)), third);
}

TEST(RunOutput, CsvFieldsAreQuotedOnlyWhenNeeded) {
    EXPECT_EQ(csvField("Channel A"), "Channel A");
    EXPECT_EQ(csvField("A,B"), "\"A,B\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
}

TEST(RunOutput, ChromatogramRowsStepByOneSamplePeriod) {
    Chromatogram c;
    c.samplePeriodSeconds = 0.1;  // 10 Hz
    c.channels = {{"A", "mAU", {1.0, 2.0, 3.0}}, {"B,x", "mAU", {-1.5, 0.25}}};
    std::ostringstream out;
    writeChromatogramCsv(out, c);
    EXPECT_EQ(out.str(),
              "time_min,A,\"B,x\"\n"
              "0,1,-1.5\n" +
                  formatNumber(0.1 / 60.0) + ",2,0.25\n" + formatNumber(0.2 / 60.0) + ",3,\n");
}

TEST(RunOutput, LongRunsKeepTheirTimesExact) {
    Chromatogram c;
    c.samplePeriodSeconds = 0.1;
    c.channels = {{"A", "", std::vector<double>(100000, 0.0)}};
    std::ostringstream out;
    writeChromatogramCsv(out, c);
    std::istringstream in(out.str());
    std::string line;
    std::getline(in, line);
    std::size_t row = 0;
    double previous = -1.0;
    while (std::getline(in, line)) {
        const double t = std::stod(line.substr(0, line.find(',')));
        EXPECT_NEAR(t, static_cast<double>(row) * 0.1 / 60.0, 1e-12) << row;
        if (row > 0) {
            ASSERT_NEAR(t - previous, 0.1 / 60.0, 1e-9) << row;
        }
        previous = t;
        ++row;
    }
    EXPECT_EQ(row, 100000u);
}

TEST(RunOutput, SpectraHaveOneColumnPerWavelength) {
    SpectraSeries s;
    s.periodSeconds = 0.5;
    s.wavelengthsNm = {190, 191, 192};
    s.spectra = {{0.1, 0.2, 0.3}, {1, 2}};
    std::ostringstream out;
    writeSpectraCsv(out, s);
    EXPECT_EQ(out.str(), "time_min,190,191,192\n0,0.1,0.2,0.3\n" + formatNumber(0.5 / 60.0) + ",1,2,\n");
}

TEST(RunOutput, EventsLogHasOneLinePerRecordWithItsFields) {
    EventRecord error;
    error.seconds = 1.23456;
    error.source = "Errors";
    error.kind = EventKind::Error;
    error.devNo = 1;
    error.channel = 0;
    error.severity = 12;
    error.code = 52;
    error.text = "Lamp\tfailure\nnow";
    EventRecord data;
    data.source = "Detector";
    data.kind = EventKind::Data;
    data.devNo = 1;
    data.channel = 3;
    data.code = 10;
    std::ostringstream out;
    writeEventsLog(out, {error, data});
    EXPECT_EQ(out.str(),
              "time_s\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
              "1.235\tErrors\terror\t1\t0\t12\t52\tLamp failure now\n"
              "0.000\tDetector\tdata\t1\t3\t0\t10\t\n");
}

TEST(RunOutput, PlotIsWrittenAsPng) {
    testing::TempFolder folder;
    Chromatogram c;
    c.samplePeriodSeconds = 0.1;
    std::vector<double> peak;
    for (int i = 0; i < 300; ++i) peak.push_back(std::exp(-std::pow((i - 150) / 20.0, 2)));
    c.channels = {{"A", "AU", peak}, {"B", "AU", {std::numeric_limits<double>::quiet_NaN(), 0.5}}};
    const auto path = folder.path() / "plot.png";
    ASSERT_TRUE(writeChromatogramPng(path, c));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // An empty chromatogram still gives a picture (axes only); a folder
    // that does not exist gives none.
    EXPECT_TRUE(writeChromatogramPng(folder.path() / "empty.png", Chromatogram{}));
    EXPECT_FALSE(writeChromatogramPng(folder.path() / "missing" / "x.png", c));
}

}  // namespace
}  // namespace kvo::station
