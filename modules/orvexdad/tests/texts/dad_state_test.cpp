// The diode-array detector state as the OrvexDAD module builds it, with the
// module's strings: error words to severities and codes (a table of masks),
// the state text's lamp note, copies between states, the error-bit list, the
// absorbance text and the device report table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "OrvexDAD_DetectorState.h"
#include "DADTexts.h"

namespace {

// Copying into a std::wstring makes the checks compare characters with the wide literals, and lets
// gtest print both texts on a mismatch.
std::wstring dadText(const CString& text) { return text.GetString(); }

// The result of LoadString is not checked here; a missing resource shows up as an empty text,
// which the caller has to assert against.
CString dadString(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The rows pin which bits count as errors and which of those are severe. 0x00000200 & 0xFDFFF1FF
// is 0, so bit 9 alone leaves the answer to the base state; 0x00000201 leaves bit 0 and is an
// error. One severe bit decides for the whole word: 0x80800008 is severe through bit 23 alone.
TEST(DADState, ErrorWordsToSeveritiesAndCodes) {
    // base: no bit of 0xFDFFF1FF, so the base state answers (state 1: no
    // error; otherwise its own severity 12 and code 1008).
    const struct {
        const char* name;
        DWORD word;
        bool base;
        // Read only where base is false; in the base rows the 0 is a filler, since a plain state
        // supplies the expected severity.
        long severity;
    } rows[] = {
        {"nothing", 0x00000000, true, 0},
        {"bit 9 alone is no error", 0x00000200, true, 0},
        {"every note bit", 0x02000E00, true, 0},
        {"bit 25 alone is no error", 0x02000000, true, 0},
        {"bit 0 severe with a note bit", 0x00000201, false, DAD_SEVERITY_ERROR},
        {"bit 3 an error, not severe", 0x00000008, false, DAD_SEVERITY_WARNING},
        {"bit 13 an error, not severe", 0x00002000, false, DAD_SEVERITY_WARNING},
        {"bit 14 severe", 0x00004000, false, DAD_SEVERITY_ERROR},
        {"bit 23 severe", 0x00800000, false, DAD_SEVERITY_ERROR},
        {"bit 31 unknown, not severe", 0x80000000, false, DAD_SEVERITY_WARNING},
        {"a severe bit among others", 0x80800008, false, DAD_SEVERITY_ERROR},
    };
    // Both state values run through every row, so the rows with an error bit also show that the
    // error word wins over the state value.
    for (long stateValue : {1L, 4L}) {
        for (const auto& r : rows) {
            COrvexDAD_DetectorState state;
            state.SetState(stateValue);
            state.SetErrorBits(r.word);
            EXPECT_EQ(state.GetErrorNumber(), r.word) << r.name;
            // Starting at -1 exposes an output that was never written. The code comes back as a
            // long, which bit 31 can make negative, so it is cast to DWORD before it is compared
            // with the word.
            long severity = -1, code = -1;
            const bool error = state.GetError(&severity, &code);
            if (r.base) {
                // The expected answer comes from a plain base state set to the same value, not
                // from fixed numbers, so these rows test the delegation itself.
                CDetectorState plain;
                plain.SetState(stateValue);
                long baseSeverity = -1, baseCode = -1;
                EXPECT_EQ(error, plain.GetError(&baseSeverity, &baseCode)) << r.name;
                EXPECT_EQ(severity, baseSeverity) << r.name;
                EXPECT_EQ(code, baseCode) << r.name;
            } else {
                EXPECT_TRUE(error) << r.name;
                EXPECT_EQ(severity, r.severity) << r.name;
                // The whole word, note bits included, is the code.
                EXPECT_EQ(static_cast<DWORD>(code), r.word) << r.name;
                EXPECT_EQ(GetDADErrorSeverity(r.word), r.severity) << r.name;
            }
            // Either output may be left out.
            EXPECT_EQ(state.GetError(nullptr, nullptr), error) << r.name;
        }
    }
}

// The note depends on device state 0 alone: a new state starts there and carries it, while every
// other value tried, -1 included, gives the bare base text.
TEST(DADState, StateTextNotesTheLampOff) {
    CDetectorState plain;
    CString base;
    plain.GetStateText(base);
    // With an empty base text the comparisons below could pass although the string had not been
    // loaded.
    ASSERT_FALSE(base.IsEmpty());

    COrvexDAD_DetectorState state;
    EXPECT_EQ(state.GetDeviceState(), 0);
    CString text;
    state.GetStateText(text);
    EXPECT_EQ(dadText(text), dadText(base) + L" (Lamp is off)");
    for (long deviceState : {1L, 3L, 7L, 9L, -1L}) {
        state.SetDeviceState(deviceState);
        EXPECT_EQ(state.GetDeviceState(), deviceState);
        state.GetStateText(text);
        EXPECT_EQ(dadText(text), dadText(base)) << deviceState;
    }
}

// Codes without a text of their own, here 2 and -5, read the same as 9.
TEST(DADState, DeviceStateTexts) {
    const struct {
        int state;
        const wchar_t* text;
    } rows[] = {{0, L"Lamp is off"}, {1, L"Lamp is warming"}, {3, L"Autozero"}, {7, L"Selftest"},
                {9, L"Lamp is on"},  {2, L"Lamp is on"},      {-5, L"Lamp is on"}};
    for (const auto& r : rows) EXPECT_EQ(dadText(GetDADDeviceStateText(r.state)), r.text) << r.state;
}

TEST(DADState, CopyTakesDeviceStateAndErrorWord) {
    COrvexDAD_DetectorState source;
    source.SetState(4);
    source.SetDeviceState(9);
    source.SetErrorBits(0x00800001);
    source.SetDetectorFlag(true);
    COrvexDAD_DetectorState copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetDeviceState(), 9);
    EXPECT_EQ(copy.GetErrorNumber(), 0x00800001u);
    EXPECT_EQ(copy.GetState(), 4);
    EXPECT_TRUE(copy.IsDetectorFlag());
    // A plain detector state gives only what it has; the word stays.
    CDetectorState plain;
    plain.SetState(1);
    // Copying from the base type replaces the state value, 4 by 1, but must not clear the members
    // that only the derived state has.
    copy.CopyFrom(plain);
    EXPECT_EQ(copy.GetState(), 1);
    EXPECT_EQ(copy.GetErrorNumber(), 0x00800001u);
    // A self-copy must return and change nothing. The 9 checked after it also shows that the plain
    // copy before it left the device state alone.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetDeviceState(), 9);
}

// Bit n is listed as ERR(n / 8) bit(n % 8), lowest bit first: in 0x00000201, bit 9 gives 9 / 8 = 1
// and 9 % 8 = 1, so "ERR1 bit1". Line breaks stand between entries, with none after the last.
TEST(DADTexts, ErrorBitLists) {
    const std::wstring hv = L"Bad block of High Voltage (HV) generator for lamp or disconnected lamp or bad lamp.";
    const std::wstring exposition =
        L"Bad identification of maximum exposition value during automatic max. exposition settings caused by "
        L"unworkable value of light intensity.";
    const struct {
        const char* name;
        DWORD word;
        std::wstring text;
    } rows[] = {
        {"none", 0, L"No error."},
        {"bits 0 and 9", 0x00000201, L"ERR0 bit0: " + hv + L"\nERR1 bit1: " + exposition},
        {"bit 10 repeats bit 9's text", 0x00000400, L"ERR1 bit2: " + exposition},
        {"bit 13", 0x00002000,
         L"ERR1 bit5: Over flow of lamp lifetime counter (>9999.99 hours). Counter works from zero after this errors "
         L"occurs."},
        {"bit 25, the last named", 0x02000000, L"ERR3 bit1: Any fan is not working."},
        {"bit 26", 0x04000000, L"ERR3 bit2: Unknown error!"},
        {"bit 31", 0x80000000, L"ERR3 bit7: Unknown error!"},
        {"lowest first", 0x80000010,
         L"ERR0 bit4: Fourth cycle of lamp ignition fails.\nERR3 bit7: Unknown error!"},
    };
    for (const auto& r : rows) {
        // The second argument makes no difference to the list for any of these words.
        EXPECT_EQ(dadText(FormatErrorBits(r.word, false)), r.text) << r.name;
        EXPECT_EQ(dadText(FormatErrorBits(r.word, true)), r.text) << r.name;
    }
    // Every bit has its line and a text from the module's table.
    for (int bit = 0; bit < 32; ++bit) {
        const UINT id = GetDADErrorBitTextId(bit);
        const CString text = dadString(id);
        ASSERT_FALSE(text.IsEmpty()) << bit;
        CString line;
        line.Format(L"ERR%d bit%d: %s", bit / 8, bit % 8, text.GetString());
        // The shifted 1 is a DWORD, so that reaching bit 31 does not overflow a signed int.
        EXPECT_EQ(dadText(FormatErrorBits(DWORD{1} << bit, true)), dadText(line)) << bit;
        // Bits 0 to 25 have consecutive ids, 3901 to 3926, so the table's order must follow the
        // bits; bits 26 to 31 share 3933. Bits 9 and 10 read alike but still have separate ids.
        EXPECT_EQ(id, bit <= 25 ? 3901u + static_cast<UINT>(bit) : 3933u) << bit;
    }
    // All 32 bits: 32 lines.
    const std::wstring all = dadText(FormatErrorBits(0xFFFFFFFF, false));
    EXPECT_EQ(std::count(all.begin(), all.end(), L'\n'), 31);
}

// The limit is tested on the value before rounding: 899.996 is below 900 and prints as "900.00",
// while 900.0 itself gives "OVER".
TEST(DADTexts, AbsorbanceText) {
    const struct {
        double value;
        const wchar_t* text;
    } rows[] = {{900.0, L"OVER"}, {1e6, L"OVER"}, {899.994, L"899.99"}, {899.996, L"900.00"},
                {0.0, L"0.00"},   {-1.5, L"-1.50"}, {12.345678, L"12.35"}};
    for (const auto& r : rows) EXPECT_EQ(dadText(FormatAbsorbanceText(r.value)), r.text) << r.value;
}

// A record's key is looked up in the later keys, and the first one containing it is used up as its
// note. In L:1;L:2;L:3 the first record takes 2, so 3 gets a row of its own. HV is contained in
// MainHV but not the reverse, so the order of the records matters. Keys end at the first colon,
// which is why Time keeps 12:30 whole.
TEST(DADTexts, DeviceReportTable) {
    const struct {
        const char* name;
        const wchar_t* line;
        const wchar_t* table;
    } rows[] = {
        {"a later record of a contained key is the note", L"Lamp:on;Lamp:warm;HV:ok",
         L"Lamp:                \ton (warm)\nHV:                  \tok\n"},
        {"an item without a colon is dropped; keys keep their colon", L"Lamp:on;garbage;T:25",
         L"Lamp:                \ton\nT:                   \t25\n"},
        {"the line's end is not part of the last value", L"A:1;B:2 \r\n", L"A:                   \t1\nB:                   \t2\n"},
        {"a note equal to the value is not shown", L"HV:ok;MainHV:ok", L"HV:                  \tok\n"},
        {"a longer key is contained, not containing", L"MainHV:1;HV:2",
         L"MainHV:              \t1\nHV:                  \t2\n"},
        {"only the first later match is taken", L"L:1;L:2;L:3", L"L:                   \t1 (2)\nL:                   \t3\n"},
        {"the value keeps later colons", L"Time:12:30", L"Time:                \t12:30\n"},
        {"a key past the column", L"Lamp ignition counter:4", L"Lamp ignition counter: \t4\n"},
        {"nothing", L"", L""},
        {"no record", L"abc;def", L""},
    };
    for (const auto& r : rows) {
        CString text = r.line;
        // The text is both input and output, replaced by the table. The result is true even when
        // no record was found and the table is empty, so it does not tell a caller whether there
        // is anything to show.
        EXPECT_TRUE(FormatDeviceReport(text)) << r.name;
        EXPECT_EQ(dadText(text), r.table) << r.name;
    }
}

}  // namespace
