#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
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
    EXPECT_EQ(formatNumber(1e-7), "0.0000001");
    EXPECT_EQ(formatNumber(2.5e21), "2500000000000000000000");
    EXPECT_EQ(std::strtod(formatNumber(std::numeric_limits<double>::denorm_min()).c_str(), nullptr),
              std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity()), "-inf");
    const double third = 1.0 / 3.0;
    EXPECT_EQ(std::stod(formatNumber(third)), third);
}

// A reading the instrument sent as a 32-bit float has the float's digits,
// which read back to that float; any other double keeps all of its own.
TEST(RunOutput, AFloatReadingHasTheFloatsDigits) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {static_cast<double>(18.393972f), "18.393972"},
        {static_cast<double>(0.1f), "0.1"},
        {static_cast<double>(-0.026510306f), "-0.026510306"},
        {static_cast<double>(16777216.0f), "16777216"},
        {static_cast<double>(1e-40f), "0.0000000000000000000000000000000000000001"},  // a subnormal float
        {0.1, "0.1"},
        {18.393972, "18.393972"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e-300, "0." + std::string(299, '0') + "1"},
    };
    for (const auto& c : cases) {
        const std::string text = formatNumber(c.value);
        EXPECT_EQ(text, c.text) << c.text;
        const double back = std::strtod(text.c_str(), nullptr);
        if (static_cast<double>(static_cast<float>(c.value)) == c.value)
            EXPECT_EQ(static_cast<float>(back), static_cast<float>(c.value)) << c.text;
        else
            EXPECT_EQ(back, c.value) << c.text;
    }
}

// The same sample has one time text in every file of a run, however its
// time was computed: chromatogram.csv and signals.csv join on it.
TEST(RunOutput, TimesAreMinutesToSixDecimalsWithOneTextPerInstant) {
    struct Case {
        double minutes;
        const char* text;
    };
    const Case cases[] = {
        {0.030000000000000002, "0.03"},
        {3 * 0.01, "0.03"},
        {0.5 / 60.0, "0.008333"},
        {7.0 * 0.1 / 60.0, "0.011667"},
        {1e-7, "0"},
        {-1e-7, "0"},
        {-0.25 / 60.0, "-0.004167"},
        {1234.5, "1234.5"},
        {0.0000015, "0.000002"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatMinutes(c.minutes), c.text) << c.text;
    // A row's time from its number and a sample's from a running sum meet.
    double summed = 0.0;
    for (int row = 1; row <= 3000; ++row) {
        summed += 0.1 / 60.0;
        ASSERT_EQ(formatMinutes(summed), formatMinutes(row * 0.1 / 60.0)) << row;
    }
}

TEST(RunOutput, KeepColumnsLeavesOutTheOthersWholeQuotesAndAll) {
    const std::string csv = "time_min,\"a, b\",c,\"d\ne\"\n0,1,,\n0.5,,2,\n";
    EXPECT_EQ(keepColumns(csv, {true, false, true, false}), "time_min,c\n0,\n0.5,2\n");
    EXPECT_EQ(keepColumns(csv, {true, true, false, true}), "time_min,\"a, b\",\"d\ne\"\n0,1,\n0.5,,\n");
    EXPECT_EQ(keepColumns("x,y\n1,2", {false, true}), "y\n2");
}

// A plot says which module made it before anything the instrument says of itself.
TEST(RunOutput, PlotTitleNamesTheModuleFirst) {
    EXPECT_EQ(moduleTitle("libKvoVakuOrvexDAD.so"), "OrvexDAD");
    EXPECT_EQ(moduleTitle("/opt/lib/libKvoYuvNerio.so"), "Nerio");
    EXPECT_EQ(moduleTitle("libKvoVakuTavra.so"), "Tavra");
    const struct {
        const char *instrument, *serial, *started, *title;
    } cases[] = {
        {"ULMARDAD", "1234", "2026-12-14 10:00:00", "OrvexDAD (ULMARDAD)  SN 1234  2026-12-14 10:00:00"},
        {"ORVEXDAD", "", "2026-12-14 10:00:00", "OrvexDAD  2026-12-14 10:00:00"},
        {"", "", "", "OrvexDAD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plotTitleText(moduleTitle("libKvoVakuOrvexDAD.so"), c.instrument, c.serial, c.started), c.title);
}

TEST(RunOutput, CsvTextFieldsAreQuotedAndNeverFormulas) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"Channel A", "Channel A"},
        {"A,B", "\"A,B\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        // What a spreadsheet would evaluate stays text.
        {"=1+2", "\"'=1+2\""},
        {"+A", "\"'+A\""},
        {"-cmd", "\"'-cmd\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"A=B", "A=B"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(csvField(c.text), c.field) << c.text;
}

TEST(RunOutput, UnitsComeFromTheModulesBaseUnitAndFactor) {
    EXPECT_EQ(deliveredUnit("AU", 0.001), "mAU");
    EXPECT_EQ(deliveredUnit("V", 1.0), "V");
    EXPECT_EQ(deliveredUnit("V", 1e-6), "µV");
    EXPECT_EQ(deliveredUnit("bar", 0.5), "0.5 bar");
    EXPECT_EQ(deliveredUnit("", 0.001), "");
    EXPECT_EQ(columnName("Detector A", "mAU"), "Detector A [mAU]");
    EXPECT_EQ(columnName("Detector A", ""), "Detector A");
}

const double kNan = std::numeric_limits<double>::quiet_NaN();

std::string t(std::size_t row, double period) { return formatMinutes(static_cast<double>(row) * period / 60.0); }

TEST(ChromatogramWriter, RowsAreWrittenWhenEveryChannelDeliveredThem) {
    std::ostringstream out;
    ChromatogramWriter w(out, 0.1, {"A [mAU]", "=B"});
    EXPECT_EQ(out.str(), "time_min,A [mAU],\"'=B\"\n");
    w.add(0, 1.0);
    w.add(0, 2.0);
    EXPECT_EQ(w.rowsWritten(), 0u) << "a row waits for its other channel";
    w.add(1, -1.5);
    EXPECT_EQ(out.str(), "time_min,A [mAU],\"'=B\"\n0,1,-1.5\n");
    w.add(1, 0.25);
    w.add(0, 3.0);
    w.finish();
    // The last row misses B's sample: an empty cell, not counted as a gap.
    EXPECT_EQ(out.str(), "time_min,A [mAU],\"'=B\"\n0,1,-1.5\n" + t(1, 0.1) + ",2,0.25\n" + t(2, 0.1) + ",3,\n");
    EXPECT_EQ(w.rowsWritten(), 3u);
    EXPECT_EQ(w.gaps(0).missing, 0u);
    EXPECT_EQ(w.gaps(1).missing, 0u);
}

TEST(ChromatogramWriter, ANaNIsAnEmptyCellAtItsPlaceAndCountedAsAGap) {
    std::ostringstream out;
    ChromatogramWriter w(out, 0.5, {"A", "B"});
    const double a[] = {1, kNan, kNan, 4, kNan, 6};
    const double b[] = {1, 2, 3, 4, 5, 6};
    for (std::size_t i = 0; i < 6; ++i) w.add(0, a[i]), w.add(1, b[i]);
    w.finish();
    std::istringstream in(out.str());
    std::string line;
    std::getline(in, line);
    std::vector<std::string> rows;
    while (std::getline(in, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 6u);
    // The rows after a gap keep their times.
    EXPECT_EQ(rows[1], t(1, 0.5) + ",,2");
    EXPECT_EQ(rows[3], t(3, 0.5) + ",4,4");
    EXPECT_EQ(rows[5], t(5, 0.5) + ",6,6");
    EXPECT_EQ(w.gaps(0).missing, 3u);
    EXPECT_EQ(w.gaps(0).gaps, 2u);
    EXPECT_EQ(w.gaps(1).missing, 0u);
}

TEST(ChromatogramWriter, ASilentChannelHoldsNoMoreThanABoundedBacklog) {
    std::ostringstream out;
    ChromatogramWriter w(out, 0.01, {"A", "B"});
    for (int i = 0; i < 20000; ++i) w.add(0, i);
    // B said nothing: the rows went out with B empty (and B counted missing)
    // rather than piling up.
    EXPECT_GE(w.rowsWritten(), 20000u - 4097u);
    EXPECT_EQ(w.gaps(1).missing, w.rowsWritten());
    EXPECT_EQ(w.gaps(1).gaps, 1u);
    // B's late samples of rows already written are dropped, not moved later.
    const std::size_t written = w.rowsWritten();
    w.add(1, -7.25);
    w.finish();
    EXPECT_EQ(out.str().find("-7.25"), std::string::npos);
    EXPECT_EQ(w.rowsWritten(), 20000u);
    EXPECT_EQ(w.gaps(1).missing, written) << "rows past B's reach at the end are no gap";
}

TEST(ChromatogramWriter, LongRunsKeepTheirTimesExact) {
    std::ostringstream out;
    ChromatogramWriter w(out, 0.1, {"A"});
    for (int i = 0; i < 100000; ++i) w.add(0, 0.0);
    w.finish();
    std::istringstream in(out.str());
    std::string line;
    std::getline(in, line);
    std::size_t row = 0;
    double previous = -1.0;
    while (std::getline(in, line)) {
        const double time = std::stod(line.substr(0, line.find(',')));
        // Six decimals of a minute: within half a microminute of the row's
        // time, however long the run.
        EXPECT_NEAR(time, static_cast<double>(row) * 0.1 / 60.0, 0.5e-6 + 1e-12) << row;
        if (row > 0) {
            ASSERT_NEAR(time - previous, 0.1 / 60.0, 1e-6 + 1e-12) << row;
        }
        previous = time;
        ++row;
    }
    EXPECT_EQ(row, 100000u);
}

TEST(SpectraWriter, OneColumnPerWavelengthWithItsUnitAndLostSpectraAsEmptyRows) {
    std::ostringstream out;
    SpectraWriter w(out, 0.5, "mAU");
    w.setWavelengths({190, 191, 192});
    const double first[] = {0.1, 0.2, 0.3};
    const double lost[] = {kNan, kNan, kNan};
    const double partial[] = {1, kNan, 3};
    const double shortOne[] = {7};
    w.add(first, 3);
    w.add(lost, 3);
    w.add(partial, 3);
    w.add(shortOne, 1);
    w.finish();
    EXPECT_EQ(out.str(), "time_min,190 nm [mAU],191 nm [mAU],192 nm [mAU]\n"
                         "0,0.1,0.2,0.3\n" +
                             t(1, 0.5) + ",,,\n" + t(2, 0.5) + ",1,,3\n" + t(3, 0.5) + ",7,,\n");
    EXPECT_EQ(w.spectraWritten(), 4u);
    EXPECT_EQ(w.lost().missing, 1u);
    EXPECT_EQ(w.incomplete(), 2u);

    std::ostringstream none;
    SpectraWriter empty(none, 1.0, "AU");
    empty.setWavelengths({200});
    empty.finish();
    EXPECT_EQ(none.str(), "time_min,200 nm [AU]\n") << "a run without spectra still names its columns";
}

TEST(PlotCopy, ExactWhileSmallThenBoundedWithEveryPeakKept) {
    Chromatogram small;
    small.channels = {{"A", "", {}}};
    PlotCopy exact(1, 16);
    for (double v : {1.0, kNan, 3.0}) exact.add(0, v);
    exact.fill(small, 0.1);
    EXPECT_DOUBLE_EQ(small.samplePeriodSeconds, 0.1);
    ASSERT_EQ(small.channels[0].values.size(), 3u);
    EXPECT_TRUE(std::isnan(small.channels[0].values[1]));
    EXPECT_EQ(small.channels[0].values[2], 3.0);

    // An hour at 100 Hz, with one narrow spike and one narrow dip.
    PlotCopy copy(2, 4096);
    const std::size_t samples = 360000;
    for (std::size_t i = 0; i < samples; ++i) {
        copy.add(0, i == 123457 ? 50.0 : (i == 300001 ? -20.0 : 1.0));
        copy.add(1, static_cast<double>(i));
    }
    Chromatogram big;
    big.channels = {{"A", "", {}}, {"B", "", {}}};
    copy.fill(big, 0.01);
    for (const ChannelTrace& channel : big.channels) EXPECT_LE(channel.values.size(), 4096u);
    const std::vector<double>& a = big.channels[0].values;
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), 50.0);
    EXPECT_EQ(*std::min_element(a.begin(), a.end()), -20.0);
    // The points still lie at their times: the ramp's value at point k is
    // its sample index, k x (the copy's period / the sample period) within a bucket.
    const std::vector<double>& b = big.channels[1].values;
    const double perPoint = big.samplePeriodSeconds / 0.01;
    for (std::size_t k = 0; k < b.size(); k += 97)
        EXPECT_NEAR(b[k], static_cast<double>(k) * perPoint, static_cast<double>(copy.bucketSize())) << k;
}

TEST(RunOutput, EventsLogLinesAreTimedInMinutesFromTheRunStart) {
    // Time, source, kind, device, channel, severity, code, text.
    const EventRecord error{31.5, "Errors", EventKind::Error, 1, 0, 12, 52, "Lamp\tfailure\nnow"};
    const EventRecord early{0.9, "station", EventKind::Run, 0, 0, 0, 0, "opened"};
    // An input edge names its input as events.csv does, from 1, and which way it went.
    const EventRecord edge{7.5, "Signal", EventKind::Start, 0, 0, 1, 1, "pin 2"};
    const EventRecord fall{9.0, "Signal", EventKind::Start, 0, 0, 1, 0, "pin 0"};
    std::ostringstream out;
    writeEventsLogHeader(out);
    writeEventLine(out, error, 1.5);
    writeEventLine(out, early, 1.5);
    writeEventLine(out, edge, 1.5);
    writeEventLine(out, fall, 1.5);
    EXPECT_EQ(out.str(),
              "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n"
              "0.5\tErrors\terror\t1\t0\t12\t52\tLamp failure now\n"
              "-0.01\tstation\trun\t0\t0\t0\t0\topened\n"
              "0.1\tSignal\tstart\t0\t0\t1\t1\tinput 3 rising\n"
              "0.125\tSignal\tstart\t0\t0\t1\t0\tinput 1 falling\n");
}

// A collector's mark names its own time (the signal sample that decided
// it): its line is dated by it, not by when the station heard of it, so the
// line's time and its text agree. A time ahead of the hearing by more than a
// moment, or none (0), is not the event's: the line keeps the heard time.
TEST(RunOutput, AnEventThatNamesItsTimeIsLoggedAtIt) {
    const struct {
        std::optional<double> own;
        const char* time;
    } cases[] = {
        {0.499983, "0.499983"},  // heard a moment after it happened
        {0.500017, "0.500017"},  // the module's clock a moment ahead of the station's
        {0.6, "0.5"},            // 6 s ahead
        {0.0, "0.5"},
        {std::nullopt, "0.5"},
    };
    for (const auto& c : cases) {
        EventRecord mark{31.5, "FRC", EventKind::Event, 1, 0, 3, 0, "Tube 1 (A1)"};
        mark.ownMinutes = c.own;
        std::ostringstream out;
        writeEventLine(out, mark, 1.5);
        EXPECT_EQ(out.str(), std::string(c.time) + "\tFRC\tevent\t1\t0\t3\t0\tTube 1 (A1)\n");
    }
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

// A demo run of a module that sends no data draws an empty plot: it says
// why across the middle of the frame, so that the picture alone does not
// look broken.
TEST(RunOutput, AnEmptyPlotCarriesItsNote) {
    testing::TempFolder folder;
    Chromatogram c;
    c.samplePeriodSeconds = 0.1;
    c.channels = {{"Detector A", "mAU", {}}};
    const auto plain = folder.path() / "plain.png";
    ASSERT_TRUE(writeChromatogramPng(plain, c));
    c.note = "no data: the ulvo module sends none in demo mode";
    const auto noted = folder.path() / "noted.png";
    ASSERT_TRUE(writeChromatogramPng(noted, c));
    const PlotPicture empty(plain), picture(noted);
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(empty.ink(200, 270, 660, 300), 0) << "nothing in the middle of an empty frame";
    EXPECT_GT(picture.ink(200, 270, 660, 300), 200) << "the note";
}

// Readings of different quantities each on an axis of their own: a flow
// stepping from 0.5 to 1 ml/min beside a composition of 0-100 % and a
// pressure, or a Ready flag beside temperatures, spans a good part of the
// picture's height, not two pixels of a shared 0-100 axis.
TEST(RunOutput, PlotGivesEachValueAxisAPanelOfItsOwn) {
    testing::TempFolder folder;
    auto series = [](double from, double to) {
        std::vector<double> v;
        for (int i = 0; i < 200; ++i) v.push_back(i < 100 ? from : to);
        return v;
    };
    const struct {
        const char* name;
        std::vector<ChannelTrace> channels;
    } cases[] = {
        {"pump",
         {{"Flow", "ml/min", series(0.5, 1.0), "Flow [ml/min]"},
          {"Pressure", "MPa", series(2.0, 9.5), "Pressure [MPa]"},
          {"A", "%", series(100.0, 20.0), "Composition [%]"},
          {"B", "%", series(0.0, 80.0), "Composition [%]"}}},
        {"thermostat",
         {{"Set point", "\u00B0C", series(40.0, 40.0), "Temperature [\u00B0C]"},
          {"Temperature", "\u00B0C", series(25.0, 39.5), "Temperature [\u00B0C]"},
          {"Ready", "", series(0.0, 1.0), "Ready"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chromatogram chromatogram;
        chromatogram.samplePeriodSeconds = 0.5;
        chromatogram.channels = c.channels;
        const auto path = folder.path() / (std::string(c.name) + ".png");
        ASSERT_TRUE(writeChromatogramPng(path, chromatogram));
        const PlotPicture picture(path);
        ASSERT_TRUE(picture.ok());
        // The plot's first four channel colours.
        const int colors[][3] = {{31, 119, 180}, {214, 39, 40}, {44, 160, 44}, {148, 103, 189}};
        for (std::size_t k = 0; k < c.channels.size(); ++k) {
            const std::vector<double>& v = c.channels[k].values;
            if (v.front() == v.back()) continue;  // a flat line spans nothing
            // The rows of the frame where the channel's own colour is drawn.
            int top = -1, bottom = -1;
            for (int y = 44; y < 531; ++y)
                if (picture.count(91, y, 770, y + 1, [&](int r, int g, int b) {
                        return r == colors[k][0] && g == colors[k][1] && b == colors[k][2];
                    }) > 0) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            EXPECT_GT(bottom - top, 60) << c.channels[k].name;
        }
    }
}

}  // namespace
}  // namespace kvo::station
