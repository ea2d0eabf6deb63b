// The Qor Detector state: the error the station reads (severity by the bit's
// class in the model's table, the bit as code) and the state line with the
// error's text, cut when long, or the lamp remark while the instrument idles.
#include <gtest/gtest.h>

#include <string>

#include "QorTexts.h"
#include "Qor_DetectorState.h"

namespace {

TEST(QorDetectorState, ErrorsBySeverityOfTheirTable) {
    const struct {
        long number;
        bool series18;
        long severity;
    } cases[] = {
        {36, true, 0},   // an error of the 64-bit table
        {40, true, 5},   // a warning there
        {57, true, 5},   // "Leakage!" weighed at level 0
        {3, false, 5},   // the older table: bit 3 warns
        {4, false, 0},
    };
    for (const auto& c : cases) {
        CQor_DetectorState state;
        state.SetStatus(2, c.number, c.series18);
        long severity = -1, code = -1;
        ASSERT_TRUE(state.GetError(&severity, &code)) << c.number;
        EXPECT_EQ(severity, c.severity) << c.number << " " << c.series18;
        EXPECT_EQ(code, c.number);
        EXPECT_TRUE(state.GetError(nullptr, nullptr));
    }
    CQor_DetectorState none;
    long severity = -1, code = -1;
    none.GetError(&severity, &code);
    EXPECT_NE(code, 40);  // the base answer, not a stale error
    EXPECT_EQ(none.GetErrorNumber(), -1);
}

TEST(QorDetectorState, StateTextRemarks) {
    CQor_DetectorState state;
    state.SetStatus(2, -1, true);
    CString base;  // the framework's text, without a remark
    state.GetStateText(base);
    CString text;
    state.SetStatus(0, -1, true);
    state.GetStateText(text);
    EXPECT_EQ(std::wstring(text), std::wstring(base + L" (Lamp is OFF)"));
    state.SetStatus(2, -1, true);
    state.GetStateText(text);
    EXPECT_EQ(std::wstring(text), std::wstring(base));
    // Each error text whole up to 50 characters, else 47 and "...".
    for (int bit = 0; bit < 64; ++bit) {
        const CString error = GetErrorText(bit, true);
        state.SetStatus(2, bit, true);
        state.GetStateText(text);
        const CString shown = error.GetLength() <= 50 ? error : error.Left(47) + L"...";
        EXPECT_EQ(std::wstring(text), std::wstring(base + L" (" + shown + L")")) << bit;
    }
}

}  // namespace
