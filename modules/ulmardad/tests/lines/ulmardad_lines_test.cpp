// The UlmarDAD lines decoded: identification texts, the model table, the
// status record, the wavelength, intensity and range items, and the
// absorbance stream, against lines written out by hand.
#include "UlmarDADLines.h"
#include "UlmarDADModels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CAsciiLine Line(const std::string& text) { return CAsciiLine(std::string_view(text)); }

TEST(UlmarDADIdentification, DeviceTypesAndFirmwareTexts) {
    struct {
        const wchar_t* type;
        bool accepted;
    } types[] = {{L"ULMARDAD", true}, {L"T-913", true},  {L"QOR", true},        {L"QORFIX600", true},
                 {L"ULMARDADX", false}, {L"ulmardad", false}, {L"T-9130", false}, {L"", false}};
    for (const auto& t : types) EXPECT_EQ(IsUlmarDADDeviceType(t.type), t.accepted) << CStringA(t.type).GetString();
    EXPECT_EQ(FormatUlmarDADFirmware(0x0115), CString(L"1.15"));
    EXPECT_EQ(FormatUlmarDADFirmware(0x1A05), CString(L"1A.05"));
    EXPECT_EQ(FormatUlmarDADDisplayFirmware(123), CString(L"1.23"));
    EXPECT_EQ(FormatUlmarDADDisplayFirmware(5), CString(L"0.05"));
}

TEST(UlmarDADIdentification, LampHoursNeedTheirTagsAndLength) {
    CString hours = L"kept";
    EXPECT_TRUE(ParseUlmarDADLampHours(Line("LLrL00H001234\n"), &hours));
    EXPECT_EQ(hours, CString(L"12.34"));
    // The count ends at its first other character; nine digits are the
    // most it takes.
    EXPECT_TRUE(ParseUlmarDADLampHours(Line("LLrL00H999999999;77\n"), &hours));
    EXPECT_EQ(hours, CString(L"9999999.99"));
    EXPECT_TRUE(ParseUlmarDADLampHours(Line("LLrL00H 0012\n"), &hours));
    EXPECT_EQ(hours, CString(L"0.00"));
    struct {
        const char* name;
        const char* reply;
    } refused[] = {
        {"another letter at 3", "LLrX00H001234\n"},
        {"another letter at 6", "LLrL00X001234\n"},
        {"ten bytes only", "LLrL00H01\n"},
        {"refusal", "LLrERR\n"},
        {"another echo", "LPrL00H001234\n"},
        // More digits than any int holds: no count, nothing overflows.
        {"ten digits", "LLrL00H2147483648\n"},
        {"a long run of digits", "LLrL00H99999999999999999999999999\n"},
    };
    for (const auto& r : refused) {
        hours = L"kept";
        EXPECT_FALSE(ParseUlmarDADLampHours(Line(r.reply), &hours)) << r.name;
        EXPECT_EQ(hours, CString(L"kept")) << r.name;
    }
}

TEST(UlmarDADModelTable, LettersChannelsBaudRatesAndRanges) {
    struct {
        char letter;
        int index;
        int channels;
        long baud;
        int longest;
    } rows[] = {
        {'A', 0, 4, 38400, 400}, {'B', 1, 1, 38400, 400}, {'C', 2, 4, 38400, 620}, {'D', 3, 2, 19200, 400},
        {'E', 4, 4, 38400, 840}, {'F', 5, 2, 19200, 840}, {'H', 6, 4, 57600, 840}, {'I', 7, 4, 57600, 400},
        {'1', 8, 1, 57600, 620}, {'2', 9, 2, 57600, 620}, {'4', 10, 4, 57600, 620}, {'S', 10, 4, 57600, 620},
        {'G', 0, 4, 38400, 400}, {'z', 0, 4, 38400, 400},
    };
    for (const auto& r : rows) {
        const int index = UlmarDADModelFromLetter(r.letter);
        EXPECT_EQ(index, r.index) << r.letter;
        EXPECT_EQ(UlmarDADChannelCount(index), r.channels) << r.letter;
        EXPECT_EQ(UlmarDADBaudRate(index), r.baud) << r.letter;
        EXPECT_EQ(UlmarDADShortestWavelength(index), 200) << r.letter;
        EXPECT_EQ(UlmarDADLongestWavelength(index, L"QORFIX620"), r.longest) << r.letter;
    }
    EXPECT_EQ(UlmarDADLetterOfModel(3), 'D');
    EXPECT_EQ(UlmarDADLetterOfModel(10), '4');
    EXPECT_EQ(UlmarDADLetterOfModel(0), 'A');
    EXPECT_EQ(UlmarDADLetterOfModel(11), 'A');
    EXPECT_EQ(UlmarDADLetterOfModel(-1), 'A');
    EXPECT_EQ(UlmarDADChannelCount(42), 4);
}

TEST(UlmarDADModelTable, DisplayTextsFollowSendoAndTheDeviceType) {
    EXPECT_EQ(UlmarDADModelText(0, false, L"ULMARDAD"), CString(L"UlmarDAD400 4ch (Model A)"));
    EXPECT_EQ(UlmarDADModelText(0, true, L"ULMARDAD"), CString(L"SendoDAD400 4ch (Model A)"));
    EXPECT_EQ(UlmarDADModelText(6, true, L"ULMARDAD"), CString(L"OrvexDAD800 4ch (Model H)"));
    EXPECT_EQ(UlmarDADModelText(9, false, L"QOR400"), CString(L"QOR400 2ch"));
    EXPECT_EQ(UlmarDADModelText(9, true, L"QOR400"), CString(L"QOR 2ch"));
}

TEST(UlmarDADStatusRecord, StateErrorWordAndReadiness) {
    struct {
        const char* name;
        const char* reply;
        int state;
        DWORD errors;
        bool ready;
    } cases[] = {
        {"on, no error", "STr0200000000\n", 2, 0, true},
        {"bits 9 to 11 do not block", "STr02000E0000\n", 2, 0x00000E00, true},
        {"bit 25 does not block", "STr0200000002\n", 2, 0x02000000, true},
        {"bit 0 blocks", "STr0201000000\n", 2, 0x00000001, false},
        {"lowest byte first", "STr0212345678\n", 2, 0x78563412, false},
        {"autozero is not ready", "STr0300000000\n", 3, 0, false},
        {"lower-case digits", "STr00ab000000\n", 0, 0xAB, false},
    };
    for (const auto& c : cases) {
        UlmarDADStatus status;
        ASSERT_TRUE(ParseUlmarDADStatus(Line(c.reply), &status)) << c.name;
        EXPECT_EQ(status.deviceState, c.state) << c.name;
        EXPECT_EQ(status.errors, c.errors) << c.name;
        EXPECT_EQ(IsUlmarDADReady(status), c.ready) << c.name;
    }
    const char* refused[] = {"STr020000000\n", "STrERR\n", "???ERR\n", "STr02000000G0\n", "SFr0200000000\n"};
    for (const char* r : refused) {
        UlmarDADStatus status{5, 5};
        EXPECT_FALSE(ParseUlmarDADStatus(Line(r), &status)) << r;
        EXPECT_EQ(status.deviceState, 5) << r;
    }
}

TEST(UlmarDADChannelItems, WavelengthItemsSkipWhatDoesNotFit) {
    int wl[4] = {1, 2, 3, 4};
    EXPECT_EQ(ParseUlmarDADWavelengths(Line("WLrA254B280C300D420\n"), 4, wl), 4);
    EXPECT_EQ(wl[0], 254);
    EXPECT_EQ(wl[1], 280);
    EXPECT_EQ(wl[2], 300);
    EXPECT_EQ(wl[3], 420);
    // A wrong letter gives 254; a cut item is left alone.
    int cut[4] = {1, 2, 3, 4};
    EXPECT_EQ(ParseUlmarDADWavelengths(Line("WLrA254X280C30\n"), 4, cut), 2);
    EXPECT_EQ(cut[0], 254);
    EXPECT_EQ(cut[1], 254);
    EXPECT_EQ(cut[2], 3);
    EXPECT_EQ(cut[3], 4);
    // Two items asked of a longer reply read two.
    int two[4] = {1, 2, 3, 4};
    EXPECT_EQ(ParseUlmarDADWavelengths(Line("WLrA210B220C230D240\n"), 2, two), 2);
    EXPECT_EQ(two[2], 3);
}

TEST(UlmarDADChannelItems, IntensityItemsScaleFlagAndSkip) {
    double v[4] = {-1, -1, -1, -1};
    // A 45.67 %, B over range, C wrong letter (left alone, not counted), D
    // cut short.
    EXPECT_EQ(ParseUlmarDADIntensities(Line("ITrA04567:0B00001:1X01000:0D0100\n"), 4, v), 2);
    EXPECT_DOUBLE_EQ(v[0], 45.67);
    EXPECT_DOUBLE_EQ(v[1], 999.9);
    EXPECT_DOUBLE_EQ(v[2], -1);
    EXPECT_DOUBLE_EQ(v[3], -1);
    // Only a damaged item ahead of a good one: the count is of the good one.
    double w[3] = {-1, -1, -1};
    EXPECT_EQ(ParseUlmarDADIntensities(Line("ITrA04567;0B00200:0C00300:0\n"), 3, w), 2);
    EXPECT_DOUBLE_EQ(w[0], -1);
    EXPECT_DOUBLE_EQ(w[1], 2.0);
}

TEST(UlmarDADChannelItems, RangesNeedTheirTagsAndLength) {
    double lo = -1, hi = -1;
    ASSERT_TRUE(ParseUlmarDADRange(Line("WRrL200U840\n"), 'L', 'U', &lo, &hi));
    EXPECT_DOUBLE_EQ(lo, 200);
    EXPECT_DOUBLE_EQ(hi, 840);
    ASSERT_TRUE(ParseUlmarDADRange(Line("WSrX250Y350\n"), 'X', 'Y', &lo, &hi));
    EXPECT_DOUBLE_EQ(lo, 250);
    EXPECT_DOUBLE_EQ(hi, 350);
    lo = hi = -1;
    EXPECT_FALSE(ParseUlmarDADRange(Line("WRrL200U84"), 'L', 'U', &lo, &hi));  // ten bytes
    EXPECT_FALSE(ParseUlmarDADRange(Line("WRrL200X840\n"), 'L', 'U', &lo, &hi));
    EXPECT_DOUBLE_EQ(lo, -1);
}

TEST(UlmarDADStream, ValuesScalesAndRangeDigits) {
    const std::vector<UlmarDADStreamLine> two = ParseUlmarDADStream(Line("ABsA+001234:0B-000050:1\n"), 2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].kind, ULMARDAD_STREAM_VALUES);
    EXPECT_TRUE(two[0].present[0]);
    EXPECT_DOUBLE_EQ(two[0].value[0], 12.34);
    EXPECT_TRUE(two[0].present[1]);
    EXPECT_DOUBLE_EQ(two[0].value[1], kUlmarDADOverRange);

    const std::vector<UlmarDADStreamLine> four =
        ParseUlmarDADStream(Line("ABsA-000050:0B+000000:2C+999999:7D 000100:0\n"), 4);
    ASSERT_EQ(four.size(), 1u);
    EXPECT_DOUBLE_EQ(four[0].value[0], -0.50);
    EXPECT_DOUBLE_EQ(four[0].value[1], kUlmarDADUnderRange);
    EXPECT_DOUBLE_EQ(four[0].value[2], 9999.99);
    EXPECT_DOUBLE_EQ(four[0].value[3], 1.00);
    for (bool p : four[0].present) EXPECT_TRUE(p);
}

// A value is the decimal the line sends, the double nearest it: 1840
// hundredths are 18.4, not 18.400000000000002.
TEST(UlmarDADStream, ValuesAreTheDecimalsSent) {
    const struct {
        const char* line;
        double value;
    } cases[] = {{"ABsA+001840:0\n", 18.4}, {"ABsA+015870:0\n", 158.7}, {"ABsA-000029:0\n", -0.29},
                 {"ABsA+000007:0\n", 0.07}};
    for (const auto& c : cases) {
        const std::vector<UlmarDADStreamLine> lines = ParseUlmarDADStream(Line(c.line), 1);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].value[0], c.value) << c.line;
    }
    double intensities[2] = {};
    ASSERT_EQ(ParseUlmarDADIntensities(Line("ITrA01840:0B00029:0\n"), 2, intensities), 2);
    EXPECT_EQ(intensities[0], 18.4);
    EXPECT_EQ(intensities[1], 0.29);
}

// Each stream line the received line stands for, with the channels whose
// items it carries whole; every other channel is a gap in that place.
TEST(UlmarDADStream, EachLineKeepsTheItemsItCarriesWhole) {
    constexpr int E = ULMARDAD_STREAM_ERROR, V = ULMARDAD_STREAM_VALUES;
    struct Expected {
        int kind;
        std::vector<int> present;  // channel indexes
        std::vector<double> values;
    };
    struct {
        const char* name;
        const char* line;
        int channels;
        std::vector<Expected> lines;
    } cases[] = {
        {"error line: no values", "ABsERR\n", 4, {{E, {}, {}}}},
        {"no stream line", "STr0200000000\n", 4, {}},
        {"wrong letter for B", "ABsA+000100:0X+000200:0C+000300:0D+000400:0\n", 4,
         {{V, {0, 2, 3}, {1.00, 3.00, 4.00}}}},
        {"no colon for A", "ABsA+000100;0B+000200:0\n", 2, {{V, {1}, {2.00}}}},
        {"garbled number for A", "ABsA+00x100:0B+000200:0\n", 2, {{V, {1}, {2.00}}}},
        // Cut lines: what lies whole before the cut is the instrument's.
        {"line cut inside B", "ABsA+000100:0B+0002\n", 4, {{V, {0}, {1.00}}}},
        {"one character short", "ABsA+000100:0B+000200:\n", 2, {{V, {0}, {1.00}}}},
        {"range digit cut off", "ABsA+000100:\n", 1, {{V, {}, {}}}},
        // A range flag that is no digit keeps the value; a reply glued
        // behind a cut line, whose first letter stands in the flag's place,
        // does not.
        {"no digit as the last flag", "ABsA+000100:0B+000200: \n", 2, {{V, {0, 1}, {1.00, 2.00}}}},
        {"no digit as a flag before the next item", "ABsA+000100:xB+000200:0\n", 2, {{V, {0, 1}, {1.00, 2.00}}}},
        {"reply behind B's colon", "ABsA+000100:0B+000200:STr0200000000\n", 4, {{V, {0}, {1.00}}}},
        {"more channels asked than sent", "ABsA+000100:0\n", 4, {{V, {0}, {1.00}}}},
        {"bare echo", "ABs", 4, {{V, {}, {}}}},
        {"one character long", "ABsA+000100:0B+000200:0x\n", 2, {{V, {0, 1}, {1.00, 2.00}}}},
        {"an item too many", "ABsA+000100:0B+000200:0C+000300:0\n", 2, {{V, {0, 1}, {1.00, 2.00}}}},
        // A byte lost inside A shifts every item after it off its place.
        {"byte lost inside A", "ABsA+00100:0B+000200:0\n", 2, {{V, {}, {}}}},
        {"noise ahead of a line", "\x07zABsA+000100:0B+000200:0\n", 2, {{V, {0, 1}, {1.00, 2.00}}}},
        // A cut line whose line feed was lost glues the next one to it: two
        // lines, the cut one up to the next "ABs" (B's range digit is not
        // read from the next line's "A"), the next one whole.
        {"cut line glued to the next", "ABsA+001234:0B+ABsA+001300:0B+001400:0\n", 2,
         {{V, {0}, {12.34}}, {V, {0, 1}, {13.00, 14.00}}}},
        {"cut before its range digit, glued", "ABsA+001234:ABsA+001300:0\n", 1, {{V, {}, {}}, {V, {0}, {13.00}}}},
        {"two error lines glued", "ABsERRABsERR\n", 4, {{E, {}, {}}, {E, {}, {}}}},
    };
    for (const auto& c : cases) {
        const std::vector<UlmarDADStreamLine> lines = ParseUlmarDADStream(Line(c.line), c.channels);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].kind, c.lines[k].kind) << c.name << " line " << k;
            std::vector<int> present;
            std::vector<double> values;
            for (int i = 0; i < 4; ++i)
                if (lines[k].present[i]) {
                    present.push_back(i);
                    values.push_back(lines[k].value[i]);
                }
            EXPECT_EQ(present, c.lines[k].present) << c.name << " line " << k;
            ASSERT_EQ(values.size(), c.lines[k].values.size()) << c.name << " line " << k;
            for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.lines[k].values[i], 1e-9) << c.name;
        }
    }
}

}  // namespace
