// The Tavra error and operation logs against the simulator: every entry in
// order with its decoded fields, chunk by chunk; the log dialog showing
// them; and faults that end the read with what came so far, never a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "DevLogDlg.h"
#include "DevReport_ids.h"
#include "TavraDeviceReports.h"
#include "TavraTexts.h"
#include "afx.h"
#include "kvo/user/drive.h"
#include "reports_fixture.h"

namespace tavra_reports {
namespace {

namespace drive = kvo::user::drive;

// Reads the simulator's error and operation logs through the protocol and checks entries, chunk
// counts and the text of the log dialog. The simulator fills its history by fixed formulas on the
// entry number, and the tests repeat those formulas to know what to expect. ZoneGuard pins the
// time zone while a test runs and puts the old one back afterwards, because log times pass through
// local time. The last tests damage replies or drop the link and expect the entries read before
// that to be kept.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        // Copies the text at once, since the pointer from getenv may no longer be valid after
        // setenv. The flag tells an unset variable from one set to an empty text, so the
        // destructor can restore either.
        if (const char* old = std::getenv("TZ")) m_Saved = old, m_Had = true;
        setenv("TZ", tz, 1);
        // The C runtime keeps its own zone data; a changed TZ takes effect for local time once
        // this call has read it again.
        _tzset();
    }
    ~ZoneGuard() {
        if (m_Had)
            setenv("TZ", m_Saved.c_str(), 1);
        else
            unsetenv("TZ");
        _tzset();
    }

private:
    std::string m_Saved;
    bool m_Had = false;
};

// Twenty errors arrive as chunks of 8, 8 and 4. The ten operations plus the power-on entry arrive
// as 4, 4 and 3. The short last chunk ends each read.
kvo::sim::tavra::Options History() {
    kvo::sim::tavra::Options o;
    o.powerOnLamps = 0;  // no state change adds entries while the test reads
    o.errorLogEntries = 20;
    o.eventLogEntries = 10;
    return o;
}

class LogsTest : public ReportsSimTest {
protected:
    LogsTest() : ReportsSimTest("127.0.0.30", History()) {}
    // Built in the constructor, so the zone is in force before SetUp connects and until the test
    // object is destroyed.
    ZoneGuard m_Zone{"UTC0"};
};

TEST_F(LogsTest, ErrorLogComesWholeInChunksOfEightWithEveryFieldDecoded) {
    ErrorLogList log;
    EXPECT_TRUE(Protocol().ReadAllErrorLog(log));
    EXPECT_EQ(m_Sim.count(kvo::sim::tavra::kReadErrorLog), 3u) << "start 0, 8 and 16";
    ASSERT_EQ(log.size(), 20u);
    for (LONG i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const ErrorLogEntry& e = log[static_cast<size_t>(i)];
        EXPECT_EQ(e.m_nID, i);
        // Every third entry, starting with 0, has state 2 and its lamps off; the others have state
        // 6 and both lamps on.
        const bool ready = i % 3 != 0;
        EXPECT_EQ(e.m_nState, ready ? 6 : 2);
        EXPECT_EQ(e.m_nPreviousState, 3);
        // Seconds plus milliseconds, as hours. Entry 1 has 3617 s and 37 ms, about 1.00473 h, the
        // figure the dialog test looks for.
        EXPECT_DOUBLE_EQ(e.m_dHours, (3600.0 * i + 17) / 3600 + ((37 * i) % 1000) / 3600000.0);
        // CTime takes these fields as local time, so the comparison depends on the fixed zone.
        // Entry 1 is 2 February 2024, 10:01:07.
        const CTime when(2024, 1 + i % 12, 1 + i % 28, 10, i % 60, (7 * i) % 60, 0);
        EXPECT_EQ(e.m_nTime, when.GetTime());
        CString text;
        text.Format(L"f:%08X, D2:%d, W:%d", i, ready ? 1 : 0, ready ? 1 : 0);
        // Entries 4, 9, 14 and 19 carry one error, whose number equals the entry number. Its text
        // is appended after the lamp fields: entry 4 ends with ERR04 and the error's text.
        if (i % 5 == 4) {
            EXPECT_TRUE(e.m_Errors.IsSet(i % 36));
            EXPECT_EQ(e.m_Errors.CountBits(), 1);
            text.AppendFormat(L", ERR%02d:%s", i % 36, GetErrorText(i % 36).GetString());
        } else {
            EXPECT_TRUE(e.m_Errors.IsEmpty());
        }
        EXPECT_EQ(std::wstring(e.m_strText.GetString()), std::wstring(text.GetString()));
    }
}

TEST_F(LogsTest, OperationLogComesInChunksOfFourInTimeOrder) {
    EventLogList log;
    EXPECT_TRUE(Protocol().ReadAllEventLog(log));
    EXPECT_EQ(m_Sim.count(kvo::sim::tavra::kReadEventLog), 3u);
    ASSERT_EQ(log.size(), 11u) << "the history and the power-on entry";
    for (LONG i = 0; i < 10; ++i) {
        const EventLogEntry& e = log[static_cast<size_t>(i)];
        EXPECT_EQ(e.m_nID, i);
        EXPECT_EQ(e.m_nOperation, 1 + i % 7);
        EXPECT_EQ(e.m_nSeconds, 1800 * i + 5);
        CString text;
        text.Format(L"Operation %d of the simulated history", i);
        EXPECT_EQ(std::wstring(e.m_strText.GetString()), std::wstring(text.GetString()));
    }
    EXPECT_EQ(std::wstring(log.back().m_strText.GetString()), L"Power on");
    // The last history entry is at 1800 * 9 + 5 = 16205 s, so this bound places the power-on entry
    // after the history.
    EXPECT_GE(log.back().m_nSeconds, 18000);
}

// The result tells whether a full chunk came, and the start index moves on by the number of
// entries received. ReadAllErrorLog depends on both.
TEST_F(LogsTest, OneChunkAdvancesTheIndexAndAStartPastTheEndAppendsNothing) {
    ErrorLogList log;
    DWORD start = 16;
    EXPECT_FALSE(Protocol().ReadErrorLog(start, log)) << "4 of 8: the end";
    EXPECT_EQ(start, 20u);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front().m_nID, 16);
    EXPECT_FALSE(Protocol().ReadErrorLog(start, log));
    EXPECT_EQ(start, 20u);
    EXPECT_EQ(log.size(), 4u);
    // Only the low 16 bits reach the instrument's count, so this asks for entry 8 and gets the
    // full chunk 8 to 15.
    start = 0x10000 + 8;  // the instrument counts in 16 bits
    EXPECT_TRUE(Protocol().ReadErrorLog(start, log));
    EXPECT_EQ(log.back().m_nID, 15);
}

TEST_F(LogsTest, DamagedRepliesEndTheReadWithWhatCameInBoundedTime) {
    const auto began = std::chrono::steady_clock::now();
    // The first reply passes and later ones are damaged. The plan stays in force, so the error log
    // keeps its first chunk and the operation log, read next, gets nothing.
    DamageRepliesAfter(1);
    ErrorLogList errors;
    // A read cut short still returns true; the number of entries is what shows how far it came.
    EXPECT_TRUE(Protocol().ReadAllErrorLog(errors));
    ASSERT_EQ(errors.size(), 8u);
    EXPECT_EQ(errors.back().m_nID, 7);
    EventLogList events;
    EXPECT_TRUE(Protocol().ReadAllEventLog(events));
    EXPECT_TRUE(events.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

TEST_F(LogsTest, ALinkThatGoesDownEndsTheReadWithWhatCame) {
    kvo::sim::FaultPlan plan;
    plan.dropAfterFrames = 1;
    m_Sim.endpoint().faults().set(plan);
    ErrorLogList errors;
    EXPECT_TRUE(Protocol().ReadAllErrorLog(errors));
    EXPECT_EQ(errors.size(), 8u);
}

TEST_F(LogsTest, LogDialogShowsBothLogsOfTheInstrument) {
    DeviceLogReport report = CreateTavraLogReport(m_pDevice);
    CDevLogDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &Protocol();
    std::wstring shown;
    drive::Script script;
    script.dialog([&](HWND h) {
        shown = drive::text(drive::findById(h, IDC_DEV_REPORT_TEXT));
        drive::click(drive::findById(h, IDCANCEL));
    });
    // The result is -1 even though the dialog ran and its text was collected, so the checks below
    // are what prove it was shown.
    EXPECT_EQ(dlg.DoModal(), -1);
    // Sample lines of both lists. Operation entry 3 has code 1 + 3 % 7 = 4 and 5405 s, shown as
    // 1.501 h.
    for (const wchar_t* part : {L"Device Log Report\r\n", L"Device Name:\tTavra-T600\r\n",
                                L"Serial Number:\tSIM00001\r\n", L"Device Log List\r\n\r\nTotal Items:\t20\r\n",
                                L"\r\n1\tReady\tLamps updating\t1.00473\t02.02.2024  10:01:07\t---\t---\tf:00000001, D2:1, W:1\r\n",
                                L"\r\n0\tLamp is off\tLamps updating\t0.00472\t01.01.2024  10:00:00\t---\t---\t",
                                L"4\tReady\tLamps updating\t4.00476\t05.05.2024  10:04:28\t4\t---\tf:00000004",
                                L"Device Component List\r\n\r\nTotal Items:\t11\r\n",
                                L"\r\n3\t4\t1.501\tOperation 3 of the simulated history\r\n"})
        EXPECT_NE(shown.find(part), std::wstring::npos) << testing::PrintToString(std::wstring(part));
}

}  // namespace
}  // namespace tavra_reports
