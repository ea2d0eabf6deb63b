// What the identity texts say about an instrument: accepted device types,
// model classes, channel counts, bandwidth, PDA rates, and the decoded
// firmware and lamp-hours fields.
#include <gtest/gtest.h>

#include <string>

#include "QorModel.h"

namespace {

CAsciiLine lineOf(std::string_view text) { return CAsciiLine(text); }

// Acceptance and the class flags are judged separately. "Pimo" counts as series 18 yet is not
// accepted, and "ZetX" is a Zet model that is not accepted either, so no flag may stand in for the
// acceptance check.
TEST(QorIdentity, DeviceTypeClasses) {
    struct Case {
        const wchar_t* type;
        bool accepted, series18, fix, zet, dad800;
        // The bandwidth limits follow the DAD800 flag: rows with it expect 3 to 22, the remaining
        // rows 2 to 15, including rejected and empty types.
        int bwMin, bwMax;
    } cases[] = {
        {L"Qor18DAD800", true, true, false, false, true, 3, 22},
        {L"QorDAD800", true, false, false, false, true, 3, 22},
        {L"Pimo18FIX", true, true, true, false, false, 2, 15},
        {L"Zet18", true, true, false, true, false, 2, 15},
        {L"Pimo", false, true, false, false, false, 2, 15},
        {L"QorFIX", true, false, true, false, false, 2, 15},
        {L"Pimo18DAD800", true, true, false, false, true, 3, 22},
        {L"qor18", false, false, false, false, false, 2, 15},
        {L"ZetX", false, false, false, true, false, 2, 15},
        {L"", false, false, false, false, false, 2, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptedDeviceType(c.type), c.accepted) << c.type;
        EXPECT_EQ(IsSeries18Model(c.type), c.series18) << c.type;
        EXPECT_EQ(IsFixModel(c.type), c.fix) << c.type;
        EXPECT_EQ(IsZetModel(c.type), c.zet) << c.type;
        EXPECT_EQ(IsDad800Model(c.type), c.dad800) << c.type;
        // Neither limit can be -1, so a bound that was not written shows up.
        int lo = -1, hi = -1;
        GetBandwidthRange(c.type, &lo, &hi);
        EXPECT_EQ(lo, c.bwMin) << c.type;
        EXPECT_EQ(hi, c.bwMax) << c.type;
        EXPECT_TRUE(IsExtendedModel(c.type));
    }
    EXPECT_FALSE(IsAcceptedDeviceType(nullptr));
}

TEST(QorIdentity, ModelCodes) {
    struct Case {
        const wchar_t* type;
        const wchar_t* model;
        // For Qor18 the E in the model code decides: "2E" is ex, but an empty code with "E" here
        // is not. For QorDAD800 this text decides instead: "2E" with an empty text is not ex,
        // while "4" with "EX" is.
        const wchar_t* aSpec;
        int channels;
        bool pda, ex;
    } cases[] = {
        {L"Qor18DAD800", L"SQX7", L"", 4, true, false},
        {L"Qor18DAD800", L"SEX7", L"", 4, true, true},
        {L"Qor18", L"2E", L"E1", 2, false, true},
        {L"QorDAD800", L"2E", L"", 2, false, false},
        {L"QorDAD800", L"4", L"EX", 4, false, true},
        {L"QorDAD800", L"1", L"X", 1, false, false},
        {L"Qor18", L"X9", L"", 2, false, false},
        {L"Qor18", L"", L"E", 2, false, false},
    };
    // The channel count falls back to 2 for codes it cannot place, as "X9" and the empty code
    // show. "SQX7" and "SEX7" give four channels and are the only PDA models in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(GetModelChannelCount(c.type, c.model), c.channels) << c.model;
        EXPECT_EQ(IsPdaModel(c.type, c.model), c.pda) << c.model;
        EXPECT_EQ(IsExModel(c.type, c.model, c.aSpec), c.ex) << c.type << " " << c.model << " " << c.aSpec;
    }
}

TEST(QorIdentity, PdaRateByBaudRate) {
    // The pairs sit on both sides of the steps: 115199 still gives 2 and 115200 gives 5, 230399
    // still gives 5 and 230400 gives 10. From 460800 the rate is 20 and doubling the baud rate
    // adds nothing.
    const std::pair<DWORD, int> cases[] = {{57600, 2}, {115199, 2}, {115200, 5}, {230399, 5},
                                           {230400, 10}, {460800, 20}, {921600, 20}};
    for (const auto& [baud, rate] : cases) EXPECT_EQ(GetMaxPdaRate(baud), rate) << baud;
}

TEST(QorIdentity, FirmwareLampHoursAndExtendedName) {
    struct Firmware {
        // The decoder starts at offset 3, behind the echoed command. The last two characters go
        // behind the point and a leading zero is dropped, so 0231 becomes 2.31 and 105 becomes
        // 1.05. A blank before the word is skipped.
        const char* reply;
        bool ok;
        const wchar_t* text;
    } firmware[] = {
        {"SWr0231\n", true, L"2.31"}, {"SWr1A0F\n", true, L"1A.0F"}, {"SWr105\n", true, L"1.05"},
        {"SWr\n", false, L"kept"},    {"SWr V1\n", false, L"kept"},  {"SWr 0203\n", true, L"2.03"},
    };
    for (const auto& c : firmware) {
        CString text(L"kept");
        EXPECT_EQ(FormatFirmwareWord(lineOf(c.reply), 3, text), c.ok) << c.reply;
        EXPECT_EQ(std::wstring(text.GetString()), c.text) << c.reply;
    }
    struct Lamp {
        // The six characters behind H are hundredths of an hour: 012345 is 123.45. A trailing
        // blank is tolerated, so "01234 " is 12.34, but a missing sixth character, a foreign
        // letter among the digits, or another letter in place of L or H fails.
        const char* reply;
        bool ok;
        double hours;
    } lamps[] = {
        {"LLrL00H012345\n", true, 123.45}, {"LLrL00H000000\n", true, 0.0}, {"LLrL00H01234\n", false, -1},
        {"LLrX00H012345\n", false, -1},    {"LLrL00X012345\n", false, -1},
        {"LLrL01H01234 \n", true, 12.34},  {"LLrL01H0123X5\n", false, -1},
    };
    for (const auto& c : lamps) {
        // Since 0.0 is a valid reading, the preset is negative; a failed decode must leave it as
        // it is.
        double hours = -1;
        EXPECT_EQ(DecodeLampHours(lineOf(c.reply), &hours), c.ok) << c.reply;
        EXPECT_DOUBLE_EQ(hours, c.hours) << c.reply;
    }
    // The extended name is used when it begins with a digit or a capital letter, as "7QX" and "Z9"
    // do. An empty one or one beginning in lower case yields the device type.
    const CString type(L"Qor18DAD800");
    EXPECT_EQ(std::wstring(ExtendedNameOrDeviceType(L"qor-x", type).GetString()), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(ExtendedNameOrDeviceType(L"", type).GetString()), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(ExtendedNameOrDeviceType(L"7QX", type).GetString()), L"7QX");
    EXPECT_EQ(std::wstring(ExtendedNameOrDeviceType(L"Z9", type).GetString()), L"Z9");
}

}  // namespace
