// The file names the report dialogs propose.
#include <gtest/gtest.h>

#include "ReportFileName.h"
#include "report_fakes.h"

namespace {

// Feeds one fixed time and a table of device, serial and kind texts to MakeReportFileName and
// compares whole names. The zone is held at UTC+1, so 13:25:03 UTC gives 142503 on any machine.
// Each forbidden or control character becomes one underscore, dots stay, and empty texts leave
// their places empty.
TEST(ReportFileNameTest, ProposesDeviceSerialKindAndLocalTimeWithoutPathCharacters) {
    reports_test::ZoneGuard zone("CET-1");
    const CTime at(static_cast<__time64_t>(1706707503));  // 2024-01-31 14:25:03 in CET
    const struct {
        const wchar_t* device;
        const wchar_t* serial;
        const wchar_t* kind;
        const wchar_t* name;
    } cases[] = {
        {L"D1-A", L"77", L"info", L"D1-A_SN77_info_20240131142503.rtf"},
        {L"D1-A", L"77", L"log", L"D1-A_SN77_log_20240131142503.rtf"},
        {L"D1:A", L"7/7", L"info", L"D1_A_SN7_7_info_20240131142503.rtf"},
        {L"../../etc/x", L"..\\..\\y", L"log", L".._.._etc_x_SN.._.._y_log_20240131142503.rtf"},
        {L"<a>|\"b\"?*", L"\t\n", L"info", L"_a___b____SN___info_20240131142503.rtf"},
        {L"", L"", L"info", L"_SN_info_20240131142503.rtf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(MakeReportFileName(c.device, c.serial, c.kind, at).GetString()), c.name);
}

}  // namespace
