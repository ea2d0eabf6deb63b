// The Ubra command lines apart from the link: every request line with its
// scale per model against lines worked out by hand, every reply decoder on
// a good reply, a refusal, "???ERR", another command's echo and a reply one
// byte short (copied to its exact size, so a read past it is caught), the
// model table and the model texts, the identification and the status code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UbraModelTable.h"
#include "UbraTexts.h"
#include "UbraWire.h"
#include "kvo/mfc/module_state.h"

namespace {

std::wstring W(const CString& text) { return text.GetString(); }

// The reply on the heap at its exact size: a decoder that reads one byte
// past it is caught by the address sanitizer.
UbraReply ReadExact(const std::string& reply, const std::string& echo, long* value) {
    // A std::string keeps a terminating null behind its text, which would hide a read one byte too
    // far; the vector holds only the reply's bytes. An empty reply goes in as a null pointer with
    // length 0.
    std::vector<char> bytes(reply.begin(), reply.end());
    return UbraReadValue(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()), echo, value);
}

TEST(UbraCodecTest, RequestLinesCarryTheirModelsScales) {
    // Model indexes: 0 "Ubra S 50" (30 MPa, coarse ml/min), 3 "Ubra S 10"
    // (10 ml/min head), 7 "Ubra 400" (5 MPa: pressure in 0.01 MPa).
    struct {
        const char* name;
        std::string line;
        const char* expected;
    } const cases[] = {
        {"status read", UbraReadRequest("SC"), "#SCr\n"},
        {"identification", UbraReadRequest("ID"), "#IDr\n"},
        {"state write", UbraStateRequest(3), "#STw3\n"},
        {"coarse flow, 50 ml/min head", UbraFlowSetPointRequest(0, false, 5.0), "#FSw005\n"},
        {"coarse flow rounds", UbraFlowSetPointRequest(0, false, 12.6), "#FSw013\n"},
        {"coarse flow, 10 ml/min head x 10", UbraFlowSetPointRequest(3, false, 1.5), "#FSw015\n"},
        {"coarse flow past three digits", UbraFlowSetPointRequest(7, false, 1250.0), "#FSw1250\n"},
        {"fine flow x 10", UbraFlowSetPointRequest(0, true, 1.5), "#FFw0015\n"},
        {"fine flow, 10 ml/min head x 100", UbraFlowSetPointRequest(4, true, 2.25), "#FFw0225\n"},
        {"pressure limit in 0.1 MPa", UbraPressureLimitRequest(0, 20.0), "#PSw200\n"},
        {"pressure limit in 0.01 MPa below 6.999 MPa", UbraPressureLimitRequest(7, 4.5), "#PSw450\n"},
        {"pressure limit of the 6.89 MPa heads", UbraPressureLimitRequest(5, 0.5), "#PSw050\n"},
        {"pressure limit of the 7 MPa head", UbraPressureLimitRequest(2, 0.5), "#PSw005\n"},
        {"CS setting x 100", UbraCSRequest(0.0), "#CSw000\n"},
        {"CS setting", UbraCSRequest(1.25), "#CSw125\n"},
        {"MS setting", UbraMSRequest(0), "#MSw0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.line, c.expected) << c.name;
}

// A reply counts only if the full echo comes first and the rest, apart from the line end, is one
// whole number. "SCr153\r\n" gives 153, but "SCr20 40\n" fails as a whole and does not give 20.
TEST(UbraCodecTest, ReadRepliesAreTheEchoAndAWholeNumber) {
    struct {
        const char* name;
        std::string reply;
        UbraReply expected;
        long value;
    } const cases[] = {
        {"value", "SCr2040\n", UbraReply::Ok, 2040},
        {"CR LF", "SCr153\r\n", UbraReply::Ok, 153},
        {"no line feed", "SCr7", UbraReply::Ok, 7},
        {"signed", "SCr-3\n", UbraReply::Ok, -3},
        {"refusal", "SCrERR\n", UbraReply::Refused, 99},
        {"unknown command", "???ERR\n", UbraReply::UnknownCommand, 99},
        {"another command's echo", "STr2\n", UbraReply::NoEcho, 99},
        {"echo one byte short", "SC", UbraReply::NoEcho, 99},
        {"echo without a number", "SCr\n", UbraReply::BadNumber, 99},
        {"only a sign", "SCr-\n", UbraReply::BadNumber, 99},
        {"garbage after the number", "SCr20x0\n", UbraReply::BadNumber, 99},
        {"blank inside", "SCr20 40\n", UbraReply::BadNumber, 99},
        {"past 32 bits", "SCr99999999999\n", UbraReply::BadNumber, 99},
        {"empty", "", UbraReply::NoEcho, 99},
    };
    for (const auto& c : cases) {
        // The 99 marks an untouched output and is set again for each row: a decoder that fails
        // must leave the caller's variable as it was.
        long value = 99;
        EXPECT_EQ(ReadExact(c.reply, "SCr", &value), c.expected) << c.name;
        EXPECT_EQ(value, c.expected == UbraReply::Ok ? c.value : 99) << c.name;
    }
    // The echo is the request's own: "PAr153" is no answer to "#SCr\n".
    long value = 0;
    // The echo is cut from the request: the # is dropped and three characters are kept, so
    // "#FFw0015\n" gives FFw without its digits. "#ST" has too few characters and gives an empty
    // echo.
    EXPECT_EQ(ReadExact("PAr153\n", UbraEcho(UbraReadRequest("SC")), &value), UbraReply::NoEcho);
    EXPECT_EQ(UbraEcho("#FFw0015\n"), "FFw");
    EXPECT_EQ(UbraEcho("#ST"), "");
}

TEST(UbraCodecTest, AWriteIsAcknowledgedByItsEchoAlone) {
    const std::string echo = UbraEcho(UbraStateRequest(2));
    // The lengths leave out the literal's terminating null. A value repeated after the echo is
    // accepted, but "STwERR\n" starts with the same echo, so comparing the prefix alone would take
    // a refusal for success.
    EXPECT_EQ(UbraCheckEcho("STw\n", 4, echo), UbraReply::Ok);
    EXPECT_EQ(UbraCheckEcho("STw2\n", 5, echo), UbraReply::Ok);
    EXPECT_EQ(UbraCheckEcho("STwERR\n", 7, echo), UbraReply::Refused);
    EXPECT_EQ(UbraCheckEcho("???ERR\n", 7, echo), UbraReply::UnknownCommand);
    EXPECT_EQ(UbraCheckEcho("STr\n", 4, echo), UbraReply::NoEcho);
    EXPECT_EQ(UbraCheckEcho("ST", 2, echo), UbraReply::NoEcho);
    EXPECT_EQ(UbraCheckEcho(nullptr, 0, echo), UbraReply::NoEcho);
}

TEST(UbraCodecTest, AFineFlowRefusalIsNoFineFlow) {
    // The probe "#FFr\n" of a pump without the fine commands: its refusal
    // echoes the command too, and must not count as an answer.
    long value = 5;
    EXPECT_EQ(ReadExact("FFrERR\n", "FFr", &value), UbraReply::Refused);
    EXPECT_EQ(value, 5);
    // The leading zero is padding: 0150 is read as decimal 150, not as octal, which would give
    // 104.
    EXPECT_EQ(ReadExact("FFr0150\n", "FFr", &value), UbraReply::Ok);
    EXPECT_EQ(value, 150);
}

TEST(UbraCodecTest, StatusCodeGivesStateErrorAndInputLevel) {
    struct {
        long code;
        long state, error;
        BYTE input;
    } const cases[] = {
        {2040, 2, 4, 1}, {2004, 2, 0, 0}, {0, 0, 0, 1}, {8095, 8, 9, 0}, {3014, 3, 1, 0}, {1003, 1, 0, 1},
    };
    for (const auto& c : cases) {
        // The thousands digit is the state and the tens digit the error. The units digit gives the
        // input level inverted: 0 and 3 mean 1, 4 and 5 mean 0. So 8095 is state 8, error 9, input
        // 0.
        const UbraStatus s = UbraDecodeStatus(c.code);
        EXPECT_EQ(s.state, c.state) << c.code;
        EXPECT_EQ(s.error, c.error) << c.code;
        EXPECT_EQ(s.input1, c.input) << c.code;
    }
}

TEST(UbraCodecTest, ReadingsScaleByModel) {
    // These factors undo those of the request lines: 12 fine counts are 1.2 ml/min on model 1 but
    // 0.12 on model 4. Changing one side alone would make a set point and its reading disagree.
    EXPECT_DOUBLE_EQ(UbraPressureFromCounts(0, 153), 15.3);
    EXPECT_DOUBLE_EQ(UbraPressureFromCounts(7, 153), 1.53);
    EXPECT_DOUBLE_EQ(UbraPressureFromCounts(6, 100), 1.0);
    EXPECT_DOUBLE_EQ(UbraFlowFromCounts(0, false, 12), 12.0);
    EXPECT_DOUBLE_EQ(UbraFlowFromCounts(3, false, 12), 1.2);
    EXPECT_DOUBLE_EQ(UbraFlowFromCounts(1, true, 12), 1.2);
    EXPECT_DOUBLE_EQ(UbraFlowFromCounts(4, true, 12), 0.12);
    EXPECT_DOUBLE_EQ(UbraHoursFromSeconds(5400), 1.5);
}

// A pressure is the decimal its counts stand for, the double nearest it:
// 3 counts of 0.1 MPa are 0.3, not 0.30000000000000004.
TEST(UbraCodecTest, PressuresAreTheDecimalsTheCountsStandFor) {
    const struct {
        long model, counts;
        double mpa;
    } cases[] = {{0, 3, 0.3}, {0, 7, 0.7}, {0, 1587, 158.7}, {7, 3, 0.03}, {7, 29, 0.29}, {7, 1840, 18.4}};
    // The comparison must be exact, since EXPECT_DOUBLE_EQ also accepts close neighbours. Dividing
    // 3 by 10 rounds once and gives the double nearest 0.3, while 3 * 0.1 starts from a rounded
    // 0.1 and misses it.
    for (const auto& c : cases) EXPECT_EQ(UbraPressureFromCounts(c.model, c.counts), c.mpa) << c.counts;
}

TEST(UbraCodecTest, ModelTableAndModelTexts) {
    struct {
        // Indexes 9 and -1 lie outside the table and get Ubra Unknown with 10 ml/min and 40 MPa,
        // so the -1 of an unmatched text can be looked up too.
        long index;
        const wchar_t* name;
        double flow, pressure;
    } const models[] = {
        {0, L"Ubra S 50", 50, 30},   {1, L"Ubra S 100", 100, 15}, {2, L"Ubra S 300", 300, 7},
        {3, L"Ubra S 10", 10, 40},   {4, L"Zorva 10PP", 10, 40},  {5, L"Ubra 250", 250, 6.89},
        {6, L"Ubra 300", 300, 6.89}, {7, L"Ubra 400", 400, 5},    {8, L"Ubra S 200", 200, 10},
        {9, L"Ubra Unknown", 10, 40}, {-1, L"Ubra Unknown", 10, 40},
    };
    for (const auto& m : models) {
        EXPECT_EQ(W(GetModelName(m.index)), m.name) << m.index;
        EXPECT_DOUBLE_EQ(GetModelMaxFlow(m.index), m.flow) << m.index;
        EXPECT_DOUBLE_EQ(GetModelMaxPressure(m.index), m.pressure) << m.index;
    }
    struct {
        // Matching is by the beginning and by case: "ZORVA010PPX-2" is model 4 despite its tail,
        // "ZORVA010P" is too short and "ubras050" is not found. The S matters too: UBRAS300 is
        // model 2, UBRA300 model 6.
        const wchar_t* text;
        long index;
    } const texts[] = {
        {L"UBRAS050", 0},  {L"UBRAS50", 0},    {L"UBRAS010", 3},        {L"UBRAS100", 1},
        {L"UBRAS200", 8},  {L"UBRAS300", 2},   {L"UBRAS250", -1},       {L"ZORVA010PP", 4},
        {L"ZORVA010PPX-2", 4}, {L"UBRA250", 5}, {L"UBRA300", 6},        {L"UBRA400", 7},
        {L"UBRA500", -1},  {L"ubras050", -1},  {L"UBRAS", -1},          {L"", -1},
        {L"ZORVA010P", -1},
    };
    for (const auto& t : texts) EXPECT_EQ(ModelIndexFromText(t.text), t.index) << CStringA(t.text).GetString();
}

TEST(UbraCodecTest, IdentificationFields) {
    struct {
        const char* reply;
        bool accepted;
        const wchar_t *model, *firmware, *serial;
    } const cases[] = {
        {"IDrUBRAS050-FW1.20-SN123\n", true, L"UBRAS050", L"1.20", L"123"},
        {"IDrUBRAS050-FW1.20\n", true, L"UBRAS050", L"1.20", L""},
        {"IDrUBRAS050-SN77\n", true, L"UBRAS050", L"", L"77"},
        {"IDrUBRA400 -FW 2.1 -SN 9 -X\r\n", true, L"UBRA400", L"2.1", L"9"},
        {"IDrZORVA010PP\n", true, L"ZORVA010PP", L"", L""},
        {"IDrGANT-FW1\n", false, L"", L"", L""},
        {"IDr\n", false, L"", L"", L""},
        {"SCrUBRAS050\n", false, L"", L"", L""},
        {"ID", false, L"", L"", L""},
    };
    for (const auto& c : cases) {
        std::vector<char> bytes(c.reply, c.reply + std::strlen(c.reply));
        UbraIdentity id;
        // Parts are split at the hyphens, told apart by FW and SN, and trimmed, so "-FW 2.1 -SN 9
        // -X" gives 2.1 and 9 and drops X. A missing part leaves its field empty without failing
        // the reply. The identity is new for each row, so a rejected reply is seen to fill in
        // nothing.
        EXPECT_EQ(UbraParseIdentification(bytes.data(), static_cast<int>(bytes.size()), &id), c.accepted) << c.reply;
        EXPECT_EQ(W(id.model), c.model) << c.reply;
        EXPECT_EQ(W(id.firmware), c.firmware) << c.reply;
        EXPECT_EQ(W(id.serial), c.serial) << c.reply;
    }
}

TEST(UbraCodecTest, StateAndErrorTextsFromTheModulesStrings) {
    // The texts come from this module's string resources, so its MFC state has to be current
    // before the first lookup.
    AFX_MAINTAIN_STATE2 scope(AfxGetStaticModuleState());
    const wchar_t* states[] = {L"Idle", L"Purge ready", L"Run", L"Purge run", L"Error",
                               L"Unknown", L"User cal.", L"Init", L"Factory", L"Unknown"};
    for (long code = 0; code < 10; ++code) EXPECT_EQ(W(UbraStateText(code)), states[code]) << code;
    EXPECT_EQ(W(UbraStateText(-1)), L"Unknown");
    EXPECT_EQ(W(UbraErrorText(0)), L"No error.");
    EXPECT_EQ(W(UbraErrorText(4)), L"Pressure exceeds the purge limit!");
    EXPECT_EQ(W(UbraErrorText(9)), L"Motor slip!");
    EXPECT_EQ(W(UbraErrorText(10)), L"Unknown error");
}

}  // namespace
