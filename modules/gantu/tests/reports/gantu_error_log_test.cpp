// The pump's error and event logs read page by page against a pump of the
// test's own: the requests, where a page ends the reading, a record as its
// entry and its row of the log table, and what a refused, short, misplaced
// or never-ending log leaves in the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceLogReport.h"
#include "GantuErrorLog.h"
#include "GantuReportProtocol.h"
#include "SyncFrame.h"
#include "gantu_wire_peer.h"
#include "sync_frame_log_pages.h"
#include "sync_frame_reference.h"

namespace {

using namespace gantu_wire;

// Feeds the report protocol log pages of known content and compares the requests it sent, the
// entries it kept and the reason it noted when a reading ended early. Pages for 0x034 and 0x038
// wait in the peer's queue and go out one per request, so their order in a test is their order on
// the wire. Where a test needs a particular field value, it overwrites those bytes in the finished
// page. The endless log works differently: its reply is computed from the request.
void PutU16(Bytes& b, size_t at, unsigned v) { SyncPutWord(b.data() + at, static_cast<WORD>(v)); }
// The vector is not grown here, so the four bytes from at must already lie inside the page.
void PutU32(Bytes& b, size_t at, unsigned v) { SyncPutDWord(b.data() + at, v); }

using sync_frame_ref::ErrorLogPage;
using sync_frame_ref::EventLogPage;

class GantuErrorLogTest : public ::testing::Test {
protected:
    GantuErrorLogTest() : m_Scope(m_Module.State()) {}

    GantuPeer& Peer() { return m_Module.Peer(); }
    CGantuReportProtocol& Protocol() { return m_Protocol; }

    // Members are constructed from top to bottom, and both the scope and the protocol are made
    // from m_Module, so it has to stay first.
    GantuWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    CGantuReportProtocol m_Protocol{m_Module.Channel()};
};

// A page of 8 still leads to another request and a page of 7 ends the reading: 100 + 8 + 7 = 115
// entries, the last numbered 108 + 6 = 114. Each request holds the next index and the fixed count
// of 100.
TEST_F(GantuErrorLogTest, PagesOfAHundredUntilAPageBringsFewerThanEight) {
    Peer().queued[0x034] = {ErrorLogPage(0, 100, 100), ErrorLogPage(100, 8, 8), ErrorLogPage(108, 7, 7)};
    ErrorLogList list;
    EXPECT_TRUE(Protocol().ReadAllErrorLog(list));
    EXPECT_EQ(m_Module.Sent(0x034), (std::vector<Bytes>{{0, 0, 0, 100}, {0, 100, 0, 100}, {0, 108, 0, 100}}));
    ASSERT_EQ(list.size(), 115u);
    EXPECT_EQ(list.back().m_nID, 114);
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());
}

TEST_F(GantuErrorLogTest, RecordBecomesItsEntryAndItsRow) {
    // The record starts at byte 4, behind the page's first index and count, hence the 4 in every
    // offset below. In the row 0x1234 becomes 4660 and 5400 s become 1.500 h.
    Bytes page = ErrorLogPage(0, 1, 1);
    Bytes& b = page;
    PutU16(b, 4, 0x1234);
    b[4 + 2] = 3, b[4 + 3] = 1;
    PutU32(b, 4 + 4, 5400);
    b[4 + 8] = 0x80, b[4 + 15] = 0x02;  // error mask, bit 63 first on the wire: codes 63 and 1
    b[4 + 19] = 0x01;                   // warning 32
    PutU32(b, 4 + 24, 0xDEADBEEF);
    Peer().queued[0x034] = {page};
    DWORD start = 0;
    ErrorLogList list;
    // False means no further page is due, since one record is fewer than eight; start has moved
    // past the record all the same.
    EXPECT_FALSE(Protocol().ReadErrorLogPage(start, list));
    EXPECT_EQ(start, 1u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::wstring(list[0].ToRtf(nullptr, kGantuErrorLogForm).GetString()),
              L"4660\\tab 3\\tab 1\\tab 1.500\\tab 63,1\\tab 32\\tab 0xDEADBEEF\\par\n");
}

// The misplaced page adds nothing to the 100 entries, while the page that breaks off still adds
// the 5 records it held.
TEST_F(GantuErrorLogTest, AReadingThatEndsEarlySaysWhereAndKeepsWhatCame) {
    struct Case {
        const char* name;
        std::vector<Bytes> pages;  // after a full first page
        size_t kept;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"refused", {}, 100, L"no usable reply to the request from record 100"},
        {"another first index",
         {ErrorLogPage(99, 100, 100)},
         100,
         L"the reply to the request from record 100 began at record 99"},
        {"fewer records than announced",
         {ErrorLogPage(100, 50, 5)},
         105,
         L"the reply from record 100 held 5 of the 50 records it announced"},
        {"a head only", {Bytes{0, 100}}, 100, L"no usable reply to the request from record 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer().queued[0x034] = {ErrorLogPage(0, 100, 100)};
        for (const Bytes& p : c.pages) Peer().queued[0x034].push_back(p);
        ErrorLogList list;
        Protocol().ReadAllErrorLog(list);
        EXPECT_EQ(list.size(), c.kept);
        EXPECT_EQ(std::wstring(list.m_strIncomplete.GetString()), c.reason);
        // The reason must also stand in the printed table, so a reader of the report sees that the
        // log is incomplete.
        EXPECT_NE(list.ToRtf(nullptr, kGantuErrorLogForm).Find(c.reason), -1);
    }
}

TEST_F(GantuErrorLogTest, ACountAboveAHundredIsTakenAsAHundred) {
    Bytes page = ErrorLogPage(0, 100, 100);
    // The count in the page head says 500 while the page holds 101 records; start may advance only
    // by the 100 that were asked.
    PutU16(page, 2, 500);
    page.resize(page.size() + 28, 0xEE);  // a record more than was asked
    Peer().queued[0x034] = {page};
    DWORD start = 0;
    ErrorLogList list;
    EXPECT_TRUE(Protocol().ReadErrorLogPage(start, list));
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(list.size(), 100u);
}

TEST_F(GantuErrorLogTest, ALogThatNeverEndsStopsAtTheSixteenBitIndex) {
    // Every page full, whatever is asked.
    Peer().forward = [](const Bytes& request) {
        // The reply has to carry the request's own sequence number, and the asked index decides
        // which records it holds.
        const unsigned sequence = unsigned(request[4]) << 8 | request[5];
        const unsigned first = unsigned(request[8]) << 8 | request[9];
        return sync_frame_ref::reply(sequence, 0x034, ErrorLogPage(first, 100, 100));
    };
    ErrorLogList list;
    EXPECT_TRUE(Protocol().ReadAllErrorLog(list));
    EXPECT_EQ(list.size(), 65536u);
    // 655 full pages reach record 65500 (0xFFDC); the 656th request still asks for 100, but only
    // 36 of them fit below 65536.
    EXPECT_EQ(m_Module.Sent(0x034).size(), 656u);
    EXPECT_EQ(m_Module.Sent(0x034).back(), (Bytes{0xFF, 0xDC, 0, 100}));
}

// A page of 2 leads to another request and a page of 1 ends the reading, giving 32 + 2 + 1 = 35
// entries.
TEST_F(GantuErrorLogTest, EventLogPagesByThirtyTwoWhileTwoOrMoreCome) {
    std::vector<std::string> full(32, "Purge finished");
    Peer().queued[0x038] = {EventLogPage(0, 32, full), EventLogPage(32, 2, {"Stopped", "Started"}),
                            EventLogPage(34, 1, {std::string(120, 'x')})};
    DeviceLogReport report(L"GANTU-4", L"SN1", L"5.64", L"", L"");
    EXPECT_TRUE(Protocol().ReadAllEventLog(report.m_EventLog));
    EXPECT_EQ(m_Module.Sent(0x038), (std::vector<Bytes>{{0, 0, 0, 32}, {0, 32, 0, 32}, {0, 34, 0, 32}}));
    ASSERT_EQ(report.m_EventLog.size(), 35u);
    // In time order: the page of one came last but is the oldest; its text
    // has no terminator and ends with its record.
    EXPECT_EQ(report.m_EventLog[0].m_nID, 34);
    EXPECT_EQ(report.m_EventLog[0].m_strText.GetLength(), 120);
    // Looked up by its number, because after the ordering by time an entry's place no longer
    // follows the order of reading.
    const auto stopped = std::find_if(report.m_EventLog.begin(), report.m_EventLog.end(),
                                      [](const EventLogEntry& e) { return e.m_nID == 32; });
    ASSERT_NE(stopped, report.m_EventLog.end());
    EXPECT_EQ(std::wstring(stopped->m_strText.GetString()), L"Stopped");
    EXPECT_EQ(stopped->m_nOperation, 2);
    EXPECT_EQ(stopped->m_nSeconds, 3600 * 968);
}

}  // namespace
