// The thermostat's error and event logs read page by page against a
// thermostat of the test's own: the requests, where a page ends the reading,
// a record as its entry and its row of the log table, and what a refused,
// short or misplaced page leaves in the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceLogReport.h"
#include "HeliqReportProtocol.h"
#include "heliq_wire_peer.h"
#include "sync_frame_log_pages.h"

namespace {

using namespace heliq_wire;

using sync_frame_ref::ErrorLogPage;
using sync_frame_ref::EventLogPage;
using sync_frame_ref::PutPageDWord;
using sync_frame_ref::PutPageWord;

// Replies are queued for each command code, and the report protocol takes one page per request
// while it reads a log into a list. The number of records a page brings decides whether another
// request follows, and the next request starts after the last record received. The tests then
// compare the requests sent, the records kept and the list's m_strIncomplete, which stays empty
// when the log was read to its regular end.
class HeliqErrorLogTest : public ::testing::Test {
protected:
    HeliqErrorLogTest() : m_Scope(m_Module.State()) {}
    // Returns a reference into the script, so a test can replace the whole queue by assignment or
    // append to it.
    std::deque<Bytes>& Pages(WORD code) { return m_Module.Script().queued[code]; }

    HeliqWireModule m_Module;
    // Declared after m_Module because it is built from that module's state; m_Protocol likewise
    // needs the module's thermostat. Reordering the members would use m_Module before it exists.
    AFX_MAINTAIN_STATE2 m_Scope;
    CHeliqReportProtocol m_Protocol{m_Module.Thermostat()};
};

TEST_F(HeliqErrorLogTest, PagesOfAHundredUntilAPageBringsFewerThanEight) {
    // Eight records still lead to another request and seven end the reading: 100 + 8 + 7 = 115
    // records, numbered 0 to 114.
    Pages(HELIQ_CMD_ERROR_LOG) = {ErrorLogPage(0, 100, 100), ErrorLogPage(100, 8, 8),
                                  ErrorLogPage(108, 7, 7)};
    ErrorLogList list;
    EXPECT_TRUE(m_Protocol.ReadAllErrorLog(list));
    // A request is two words, high byte first: the first record wanted and the count, which stays
    // 100 even near the end.
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_ERROR_LOG),
              (std::vector<Bytes>{{0, 0, 0, 100}, {0, 100, 0, 100}, {0, 108, 0, 100}}));
    ASSERT_EQ(list.size(), 115u);
    EXPECT_EQ(list.back().m_nID, 114);
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());
}

TEST_F(HeliqErrorLogTest, RecordBecomesItsEntryAndItsRowWithTheErrorTexts) {
    // The page starts with a four-byte head, so record offsets are written as 4 + n.
    Bytes page = ErrorLogPage(0, 1, 1);
    PutPageWord(page, 4, 0x1234);
    page[4 + 2] = 3, page[4 + 3] = 1;
    // Shown in the row divided by 3600: 5400 becomes 1.500.
    PutPageDWord(page, 4 + 4, 5400);
    // The masks are 64-bit big-endian: errors 40 and 6, warning 3.
    page[4 + 10] = 0x01;
    // The error mask fills record bytes 8 to 15. Error 6 is bit 6 of the last byte, 0x40; error 40
    // lies five bytes earlier, in byte 10, as bit 0. The warning mask ends at byte 23 in the same
    // way.
    page[4 + 15] = 0x40;
    page[4 + 23] = 0x08;
    PutPageDWord(page, 4 + 24, 0xDEADBEEF);
    Pages(HELIQ_CMD_ERROR_LOG) = {page};
    DWORD start = 0;
    ErrorLogList list;
    // False means only that no further page is to be asked for; the record is kept and start moves
    // on past it.
    EXPECT_FALSE(m_Protocol.ReadErrorLog(start, list)) << "one record: the log ends";
    EXPECT_EQ(start, 1u);
    ASSERT_EQ(list.size(), 1u);
    // The code column runs from the highest down, 40,6, while the error texts run upwards, ERR06
    // before ERR40.
    EXPECT_EQ(std::wstring(list[0].ToRtf(nullptr, ErrorLogForm::OperatingTime).GetString()),
              L"4660\\tab 3\\tab 1\\tab 1.500\\tab 40,6\\tab 3\\tab f:DEADBEEF, ERR06:Ethernet init error!, "
              L"ERR40:Reserve.\\par\n");
}

TEST_F(HeliqErrorLogTest, AReadingThatEndsEarlySaysWhereAndKeepsWhatCame) {
    struct Case {
        const char* name;
        std::vector<Bytes> pages;  // after a full first page
        size_t kept;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"refused", {}, 100, L"no usable reply to the request from record 100"},
        {"another first index", {ErrorLogPage(99, 100, 100)}, 100,
         L"the reply to the request from record 100 began at record 99"},
        {"fewer records than announced", {ErrorLogPage(100, 50, 5)}, 105,
         L"the reply from record 100 held 5 of the 50 records it announced"},
        {"a head cut short", {Bytes{0, 100}}, 100, L"no usable reply to the request from record 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full first page makes the reader go on to record 100, where the case's fault waits.
        // The assignment also drops pages left over from the case before.
        Pages(HELIQ_CMD_ERROR_LOG) = {ErrorLogPage(0, 100, 100)};
        for (const Bytes& p : c.pages) Pages(HELIQ_CMD_ERROR_LOG).push_back(p);
        DeviceLogReport report(L"HELIQ-CT2", L"7", L"2.21", L"", L"", nullptr, ErrorLogForm::OperatingTime);
        m_Protocol.ReadAllErrorLog(report.m_ErrorLog);
        // A page with the wrong first index is dropped whole, though it holds 100 records; a page
        // with too few keeps the 5 that came, giving 105.
        EXPECT_EQ(report.m_ErrorLog.size(), c.kept);
        EXPECT_EQ(std::wstring(report.m_ErrorLog.m_strIncomplete.GetString()), c.reason);
        EXPECT_NE(report.ToRtf(nullptr).Find(c.reason), -1) << "the document says the log is cut";
    }
}

TEST_F(HeliqErrorLogTest, EventLogPagesByThirtyTwoWhileTwoOrMoreCome) {
    // Here two records still lead to another request and one ends the log: 32 + 2 + 1 = 35 records
    // in three requests.
    Pages(HELIQ_CMD_EVENT_LOG) = {EventLogPage(0, 32, std::vector<std::string>(32, "Heat on")),
                                  EventLogPage(32, 2, {"Heat off", "Heat on"}), EventLogPage(34, 1, {"Leak"})};
    EventLogList list;
    EXPECT_TRUE(m_Protocol.ReadAllEventLog(list));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_EVENT_LOG), (std::vector<Bytes>{{0, 0, 0, 32}, {0, 32, 0, 32}, {0, 34, 0, 32}}));
    EXPECT_EQ(list.size(), 35u);
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());
}

}  // namespace
