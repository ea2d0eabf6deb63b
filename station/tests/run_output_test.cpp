#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <cairo.h>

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

// Round steps that cover the data, a tick at each multiple, labels that say exactly where the tick is.
TEST(RunOutput, PlotAxesTakeRoundStepsThatCoverTheRange) {
    const struct {
        double low, high, intervals;
        double step, axisLow, axisHigh;
        const char* first;
        const char* last;
    } cases[] = {
        {0, 10, 10, 1, 0, 10, "0", "10"},
        {0, 0.73, 9.72, 0.1, 0, 0.8, "0.0", "0.8"},
        {-3.2, 41.7, 9.72, 5, -5, 45, "-5", "45"},
        {12.341, 12.359, 5, 0.005, 12.34, 12.36, "12.340", "12.360"},
        {0, 10.0 / 60.0, 7.5, 0.025, 0, 0.175, "0.000", "0.175"},
        {-0.42, -0.05, 8, 0.05, -0.45, -0.05, "-0.45", "-0.05"},
        {1200, 98000, 9.72, 10000, 0, 100000, "0", "100000"},
        {5, 5, 10, 0.1, 5, 6, "5.0", "6.0"},  // a flat trace still gets an axis
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << ".." << c.high);
        const PlotAxis axis = plotAxis(c.low, c.high, c.intervals);
        EXPECT_DOUBLE_EQ(axis.step, c.step);
        EXPECT_NEAR(axis.low, c.axisLow, c.step * 1e-9);
        EXPECT_NEAR(axis.high, c.axisHigh, c.step * 1e-9);
        ASSERT_EQ(axis.ticks.size(), static_cast<std::size_t>(std::lround((c.axisHigh - c.axisLow) / c.step)) + 1);
        ASSERT_EQ(axis.labels.size(), axis.ticks.size());
        EXPECT_EQ(axis.labels.front(), c.first);
        EXPECT_EQ(axis.labels.back(), c.last);
        for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
            EXPECT_NEAR(axis.ticks[i], c.axisLow + static_cast<double>(i) * c.step, c.step * 1e-9) << i;
            EXPECT_NEAR(std::stod(axis.labels[i]), axis.ticks[i], c.step * 1e-9) << axis.labels[i];
        }
    }
}

// Pixels of a PNG that are not the white background, counted in a box.
class PlotPicture {
public:
    explicit PlotPicture(const std::filesystem::path& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~PlotPicture() { cairo_surface_destroy(m_surface); }
    bool ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    // Pixels in [x0, x1) x [y0, y1) that match `predicate(r, g, b)`.
    template <typename Predicate>
    int count(int x0, int y0, int x1, int y1, Predicate predicate) const {
        const int stride = cairo_image_surface_get_stride(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                n += predicate(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
            }
        return n;
    }
    int ink(int x0, int y0, int x1, int y1) const {
        return count(x0, y0, x1, y1, [](int r, int g, int b) { return r < 128 && g < 128 && b < 128; });
    }

private:
    cairo_surface_t* m_surface;
};

// The picture a chromatographer reads values from: a title, labels at the ticks of both axes, both axis
// titles, light grid lines across the frame (which is 90..770 x 44..530 of the 1000 x 600 picture).
TEST(RunOutput, PlotShowsTitleTickLabelsAxisTitlesAndGrid) {
    testing::TempFolder folder;
    Chromatogram c;
    c.samplePeriodSeconds = 0.1;
    std::vector<double> peak;
    for (int i = 0; i < 600; ++i) peak.push_back(250.0 * std::exp(-std::pow((i - 300) / 40.0, 2)));
    c.channels = {{"Detector A", "mAU", peak}};
    c.title = "Tavra-T600  SN 77  2026-12-14 10:00:00";
    const auto titled = folder.path() / "titled.png";
    ASSERT_TRUE(writeChromatogramPng(titled, c));
    c.title.clear();
    const auto plain = folder.path() / "plain.png";
    ASSERT_TRUE(writeChromatogramPng(plain, c));

    const PlotPicture picture(titled), untitled(plain);
    ASSERT_TRUE(picture.ok());
    ASSERT_TRUE(untitled.ok());
    EXPECT_GT(picture.ink(200, 0, 800, 30), 100) << "title";
    EXPECT_EQ(untitled.ink(0, 0, 1000, 30), 0) << "no title, no ink above the frame";
    // 0 .. 1 min in steps of 0.1 under the frame: ink under each tenth of the width.
    for (int i = 0; i <= 10; ++i) {
        const int x = 90 + i * 68;
        EXPECT_GT(picture.ink(x - 12, 538, x + 12, 552), 5) << "time label " << i;
    }
    EXPECT_GT(picture.ink(300, 562, 560, 580), 50) << "time axis title";
    // 0 .. 250 mAU in steps of 25 left of the frame; the turned axis title at the left edge.
    for (int i = 0; i <= 10; ++i) {
        const int y = 530 - i * 486 / 10;
        EXPECT_GT(picture.ink(50, y - 6, 86, y + 6), 5) << "signal label " << i;
    }
    EXPECT_GT(picture.ink(6, 220, 24, 360), 50) << "signal axis title";
    const int grid = picture.count(92, 46, 768, 528, [](int r, int g, int b) {
        return r == g && g == b && r > 200 && r < 240;
    });
    EXPECT_GT(grid, 9 * 600 + 9 * 440) << "nine grid lines each way across the frame";
}

}  // namespace
}  // namespace kvo::station
