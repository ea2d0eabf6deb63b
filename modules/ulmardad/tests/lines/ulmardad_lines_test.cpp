// The UlmarDAD lines decoded: identification texts, the model table, the
// status record, the wavelength, intensity and range items, and the
// absorbance stream, against lines written out by hand.
#include "UlmarDADLines.h"
#include "UlmarDADModels.h"

#include <gtest/gtest.h>

#include <string>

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
    struct {
        const char* name;
        const char* reply;
    } refused[] = {
        {"another letter at 3", "LLrX00H001234\n"},
        {"another letter at 6", "LLrL00X001234\n"},
        {"ten bytes only", "LLrL00H01\n"},
        {"refusal", "LLrERR\n"},
        {"another echo", "LPrL00H001234\n"},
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
    // A 45.67 %, B over range, C wrong letter (left alone), D cut short.
    EXPECT_EQ(ParseUlmarDADIntensities(Line("ITrA04567:0B00001:1X01000:0D0100\n"), 4, v), 3);
    EXPECT_DOUBLE_EQ(v[0], 45.67);
    EXPECT_DOUBLE_EQ(v[1], 999.9);
    EXPECT_DOUBLE_EQ(v[2], -1);
    EXPECT_DOUBLE_EQ(v[3], -1);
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
    const UlmarDADStreamLine two = ParseUlmarDADStreamLine(Line("ABsA+001234:0B-000050:1\n"), 2);
    ASSERT_EQ(two.kind, ULMARDAD_STREAM_VALUES);
    EXPECT_TRUE(two.present[0]);
    EXPECT_DOUBLE_EQ(two.value[0], 12.34);
    EXPECT_TRUE(two.present[1]);
    EXPECT_DOUBLE_EQ(two.value[1], kUlmarDADOverRange);

    const UlmarDADStreamLine four =
        ParseUlmarDADStreamLine(Line("ABsA-000050:0B+000000:2C+999999:7D 000100:0\n"), 4);
    EXPECT_DOUBLE_EQ(four.value[0], -0.50);
    EXPECT_DOUBLE_EQ(four.value[1], kUlmarDADUnderRange);
    EXPECT_DOUBLE_EQ(four.value[2], 9999.99);
    EXPECT_DOUBLE_EQ(four.value[3], 1.00);
    for (bool p : four.present) EXPECT_TRUE(p);
}

TEST(UlmarDADStream, ShortDamagedAndErrorLines) {
    constexpr int D = ULMARDAD_STREAM_DAMAGED;
    struct {
        const char* name;
        const char* line;
        int channels;
        int kind;
        bool present[4];
        int lines;
    } cases[] = {
        {"error line", "ABsERR\n", 4, ULMARDAD_STREAM_ERROR, {}, 1},
        {"no stream line", "STr0200000000\n", 4, ULMARDAD_NOT_STREAM, {}, 0},
        {"wrong letter for B", "ABsA+000100:0X+000200:0C+000300:0D+000400:0\n", 4, 1, {true, false, true, true}, 1},
        {"no colon for A", "ABsA+000100;0B+000200:0\n", 2, 1, {false, true}, 1},
        {"garbled number for A", "ABsA+00x100:0B+000200:0\n", 2, 1, {false, true}, 1},
        // Lines of another length than the channels' items: nothing is read.
        {"line cut inside B", "ABsA+000100:0B+0002\n", 4, D, {}, 1},
        {"range digit cut off", "ABsA+000100:\n", 1, D, {}, 1},
        {"more channels asked than sent", "ABsA+000100:0\n", 4, D, {}, 1},
        {"bare echo", "ABs", 4, D, {}, 1},
        {"an item too many", "ABsA+000100:0B+000200:0C+000300:0\n", 2, D, {}, 1},
        {"noise ahead of a line", "\x07zABsA+000100:0B+000200:0\n", 2, D, {}, 1},
        // A cut line whose line feed was lost glues the next one to it: a
        // whole line's length, but two lines lost, and B's range digit would
        // read the next line's "A".
        {"cut line glued to the next", "ABsA+001234:0B+ABsA+001300:0B+001400:0\n", 4, D, {}, 2},
        {"two error lines glued", "ABsERRABsERR\n", 4, D, {}, 2},
    };
    for (const auto& c : cases) {
        const UlmarDADStreamLine line = ParseUlmarDADStreamLine(Line(c.line), c.channels);
        EXPECT_EQ(line.kind, c.kind) << c.name;
        EXPECT_EQ(line.lines, c.lines) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(line.present[i], c.present[i]) << c.name << " channel " << i;
    }
}

}  // namespace
