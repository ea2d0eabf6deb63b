// The value functions the pages and the method checks share: snapping a
// stored rate or time constant into the page lists, the threshold use of
// the digital output modes, the peak width hint, the allowed-value lists,
// the baud rate a method needs, and file names.
#include <gtest/gtest.h>

#include "TavraMethodValues.h"

namespace {

TEST(TavraMethodValues, FindBestRateSnapsByRatio) {
    // Integer rates never fall exactly on the geometric middle of two list
    // entries, so the closest calls are on both sides of it.
    struct Row {
        WORD in;
        WORD out;
        int index;
    };
    const Row rows[] = {
        {0, 1, 0},  // no rate counts as 1 Hz
        {1, 1, 0},     {3, 2, 1},     // 1.5 to 2 Hz against 1.67 to 5 Hz
        {7, 5, 2},                    // 1.4 against 1.43
        {14, 10, 3},   {15, 20, 4},   // either side of 14.14
        {30, 20, 4},   {100, 100, 6}, {65535, 100, 6},
    };
    for (const auto& r : rows) {
        WORD rate = r.in;
        int index = -1;
        FindBestRate(rate, index);
        EXPECT_EQ(rate, r.out) << r.in;
        EXPECT_EQ(index, r.index) << r.in;
    }
}

TEST(TavraMethodValues, FindBestTimeConstantSnapsMilliseconds) {
    struct Row {
        WORD in;
        WORD out;
        int index;
    };
    const Row rows[] = {
        {0, 1000, 6},     // no value counts as 1 s
        {300, 200, 4},    // 1.5 against 1.67
        {10, 10, 0},      {20, 20, 1},   {50, 50, 2}, {100, 100, 3},
        {1, 10, 0},       {10000, 10000, 9}, {60000, 10000, 9},
        {1414, 1000, 6},  // just below the geometric middle of 1 s and 2 s
    };
    for (const auto& r : rows) {
        WORD tc = r.in;
        int index = -1;
        FindBestTimeConstant(tc, index);
        EXPECT_EQ(tc, r.out) << r.in;
        EXPECT_EQ(index, r.index) << r.in;
    }
}

TEST(TavraMethodValues, ThresholdUseByDigitalOutputMode) {
    for (int mode = -1; mode <= 10; ++mode) {
        const bool s1 = mode == 2 || mode == 4 || mode == 5;
        const bool s2 = mode == 3 || mode == 4 || mode == 5;
        EXPECT_EQ(IsOutputUsedByMode(0, mode), s1) << mode;
        EXPECT_EQ(IsOutputUsedByMode(1, mode), s2) << mode;
        EXPECT_EQ(IsOutputUsedByMode(3, mode), s2) << mode;  // only bit 0 of the index counts
    }
}

TEST(TavraMethodValues, MinimumPeakWidth) {
    EXPECT_NEAR(GetMinPeakWidth(3), 20.0 / 600.0, 1e-12);
    EXPECT_NEAR(GetMinPeakWidth(0), 20.0 / 60.0, 1e-12);
    EXPECT_NEAR(GetMinPeakWidth(6), 20.0 / 6000.0, 1e-12);
    EXPECT_EQ(GetMinPeakWidth(7), 0.0);
    EXPECT_EQ(GetMinPeakWidth(-1), 0.0);
    EXPECT_STREQ(FormatMinPeakWidth(3).GetString(), L"(Min. peak width at base 0.0333 min)");
    EXPECT_TRUE(FormatMinPeakWidth(7).IsEmpty());
}

TEST(TavraMethodValues, ListsOfTheSpeedModes) {
    EXPECT_STREQ(FormatValueList(GetTavraRateList(0)).GetString(), L"1, 5");
    EXPECT_STREQ(FormatValueList(GetTavraRateList(1)).GetString(), L"1, 2, 5, 10, 20");
    EXPECT_STREQ(FormatValueList(GetTavraRateList(7)).GetString(), L"1, 2, 5, 10, 20");
    EXPECT_STREQ(FormatValueList(GetTavraRateList(2)).GetString(), L"1, 2, 5, 10, 20, 50, 100");
    EXPECT_STREQ(FormatSecondsList(GetTavraTimeConstantList(0)).GetString(), L"0.2, 0.5, 1, 2, 5, 10");
    EXPECT_STREQ(FormatSecondsList(GetTavraTimeConstantList(2)).GetString(),
                 L"0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10");
    EXPECT_TRUE(FormatValueList(nullptr).IsEmpty());

    EXPECT_TRUE(IsValueInList(20, GetTavraRateList(1)));
    EXPECT_FALSE(IsValueInList(50, GetTavraRateList(1)));
    EXPECT_FALSE(IsValueInList(0, GetTavraRateList(2)));  // the end mark is no value
    EXPECT_FALSE(IsValueInList(5, nullptr));
    EXPECT_TRUE(IsMsValueInSecondsList(10, GetTavraTimeConstantList(2)));
    EXPECT_TRUE(IsMsValueInSecondsList(200, GetTavraTimeConstantList(0)));
    EXPECT_FALSE(IsMsValueInSecondsList(100, GetTavraTimeConstantList(0)));
    EXPECT_FALSE(IsMsValueInSecondsList(1000, nullptr));
}

TEST(TavraMethodValues, RequiredBaudRate) {
    TAVRA_CONFIG_PARS config{};
    TAVRA_SPECTRUM_PARS spectrum{};
    struct Row {
        WORD channelRate, spectrumRate, start, stop;
        bool withSpectrum;
        DWORD baud;
    };
    const Row rows[] = {
        {10, 20, 190, 700, true, 439200}, {10, 10, 200, 800, true, 268000},
        {10, 1, 200, 800, true, 49120},   {10, 10, 200, 800, false, 24800},
        {100, 100, 200, 200, true, 128800},
        // Spectra no line can carry: a stop below the start, and a product
        // beyond 32 bits that would wrap to a small number.
        {10, 10, 800, 200, true, kUnreachableBaudRate},
        {10, 65535, 0, 65535, true, kUnreachableBaudRate},
    };
    for (const auto& r : rows) {
        config.wChannelRate = r.channelRate;
        config.wSpectrumRate = r.spectrumRate;
        spectrum.wStartWL = r.start;
        spectrum.wStopWL = r.stop;
        EXPECT_EQ(GetRequiredBaudRate(&config, r.withSpectrum ? &spectrum : nullptr), r.baud)
            << r.channelRate << " " << r.spectrumRate << " " << r.start << "-" << r.stop;
    }
    EXPECT_EQ(GetRequiredBaudRate(nullptr, &spectrum), 16800u);
}

TEST(TavraMethodValues, MakeValidFileName) {
    CString name = L"A<B>:C";
    MakeValidFileName(name);
    EXPECT_STREQ(name.GetString(), L"A_B__C");
    name = L"SN\"1/2\\3|4?5*6.rtf";
    MakeValidFileName(name);
    EXPECT_STREQ(name.GetString(), L"SN_1_2_3_4_5_6.rtf");
    name = L"";
    MakeValidFileName(name);
    EXPECT_TRUE(name.IsEmpty());
}

}  // namespace
