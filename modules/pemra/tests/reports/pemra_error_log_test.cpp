// The collector's error and event logs against a collector of the test's
// own: paging across chunks and the end of the log, a record decoded into
// its entry and RTF row, and a chunk that does not come, comes short or
// answers for another index, each ending the reading and said in the table.
#include <gtest/gtest.h>

#include <vector>

#include "DeviceLogReport.h"
#include "PemraErrorLog.h"
#include "PemraReportProtocol.h"
#include "PemraTexts.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;

void logPutWord(Bytes& b, size_t at, WORD v) {
    b[at] = static_cast<BYTE>(v >> 8);
    b[at + 1] = static_cast<BYTE>(v);
}
void logPutDWord(Bytes& b, size_t at, DWORD v) {
    logPutWord(b, at, static_cast<WORD>(v >> 16));
    logPutWord(b, at + 2, static_cast<WORD>(v));
}

// An error-log chunk from `first` announcing `announced` records and holding
// `held` of them; record k has index first + k, states 3 and 1, time
// 1800 * (k + 1) s, flags 18, error bits 3 and 20, warning bit 1.
Bytes errorChunk(WORD first, WORD announced, int held) {
    Bytes b(4 + 28 * static_cast<size_t>(held), 0);
    logPutWord(b, 0, first);
    logPutWord(b, 2, announced);
    for (int k = 0; k < held; ++k) {
        const size_t r = 4 + 28 * static_cast<size_t>(k);
        logPutWord(b, r, static_cast<WORD>(first + k));
        b[r + 2] = 3;
        b[r + 3] = 1;
        logPutDWord(b, r + 4, 1800u * static_cast<DWORD>(k + 1));
        logPutDWord(b, r + 12, (1u << 3) | (1u << 20));  // low half of the error mask
        logPutDWord(b, r + 20, 1u << 1);
        logPutDWord(b, r + 24, 18);
    }
    return b;
}

Bytes eventChunk(WORD first, WORD count) {
    Bytes b(4 + 128 * static_cast<size_t>(count), 0);
    logPutWord(b, 0, first);
    logPutWord(b, 2, count);
    for (int k = 0; k < count; ++k) {
        const size_t r = 4 + 128 * static_cast<size_t>(k);
        logPutWord(b, r, static_cast<WORD>(first + k));
        logPutWord(b, r + 2, 4);
        logPutDWord(b, r + 4, 60);
        b[r + 8] = 'V';
    }
    return b;
}

class PemraErrorLogTest : public ::testing::Test {
protected:
    PemraErrorLogTest() : m_Scope(m_Module.State()) {}
    PemraPeer& Peer() { return m_Module.Peer(); }
    CPemraReportProtocol Protocol() { return CPemraReportProtocol(m_Module.Device()); }

    // The (first index, wanted) words of each log request seen.
    std::vector<std::pair<WORD, WORD>> LogRequests(WORD code) {
        std::vector<std::pair<WORD, WORD>> requests;
        for (const PemraSeenRequest& r : m_Module.Peer().seen)
            if (r.code == code && r.payload.size() == 4)
                requests.emplace_back(SyncWordAt(r.payload.data()), SyncWordAt(r.payload.data() + 2));
        return requests;
    }
    ErrorLogList ReadAll() {
        ErrorLogList list;
        Protocol().ReadAllErrorLog(list);
        return list;
    }

    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(PemraErrorLogTest, PagesOfAHundredUntilAChunkBringsFewerThanEight) {
    Peer().queued[0x0034] = {errorChunk(0, 100, 100), errorChunk(100, 100, 100), errorChunk(200, 7, 7)};
    const ErrorLogList list = ReadAll();
    ASSERT_EQ(list.size(), 207u);
    EXPECT_EQ(LogRequests(0x0034), (std::vector<std::pair<WORD, WORD>>{{0, 100}, {100, 100}, {200, 100}}));
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());
    EXPECT_EQ(list.ToRtf(&PemraLogStateText, kPemraErrorLogForm).Find(L"Incomplete"), -1);

    // Eight records still ask once more; an empty chunk ends the log.
    Peer().seen.clear();
    Peer().queued[0x0034] = {errorChunk(0, 8, 8), errorChunk(8, 0, 0)};
    EXPECT_EQ(ReadAll().size(), 8u);
    EXPECT_EQ(LogRequests(0x0034), (std::vector<std::pair<WORD, WORD>>{{0, 100}, {8, 100}}));
}

TEST_F(PemraErrorLogTest, ACountAboveAHundredIsTakenAsAHundred) {
    Peer().queued[0x0034] = {errorChunk(0, 150, 100), errorChunk(100, 3, 3)};
    const ErrorLogList list = ReadAll();
    EXPECT_EQ(list.size(), 103u);
    EXPECT_EQ(LogRequests(0x0034), (std::vector<std::pair<WORD, WORD>>{{0, 100}, {100, 100}}));
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());
}

TEST_F(PemraErrorLogTest, FullChunksStopAtTheEndOfTheSixteenBitIndex) {
    Peer().queued[0x0034] = {errorChunk(0xFF9C, 100, 100)};
    DWORD start = 0xFF9C;
    ErrorLogList list;
    EXPECT_FALSE(Protocol().ReadErrorLog(start, list));  // a full chunk, but no index is left after it
    EXPECT_EQ(start, 0x10000u);
    EXPECT_EQ(list.size(), 100u);
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());
    EXPECT_FALSE(Protocol().ReadErrorLog(start, list));
    EXPECT_EQ(LogRequests(0x0034).size(), 1u);  // nothing asked past the end
}

TEST_F(PemraErrorLogTest, RecordBecomesItsEntryAndItsRow) {
    Peer().queued[0x0034] = {errorChunk(5, 1, 1)};
    DWORD start = 5;
    ErrorLogList list;
    EXPECT_FALSE(Protocol().ReadErrorLog(start, list));  // one record: the log is exhausted
    EXPECT_EQ(start, 6u);
    ASSERT_EQ(list.size(), 1u);
    const ErrorLogEntry& e = list[0];
    EXPECT_EQ(e.m_nID, 5);
    EXPECT_EQ(e.m_nState, 3);
    EXPECT_EQ(e.m_nPreviousState, 1);
    EXPECT_DOUBLE_EQ(e.m_dHours, 0.5);
    CString description;
    description.Format(L"f:00000012, ERR03:%s, ERR20:%s", LoadPemraText(4003).GetString(),
                       LoadPemraText(4020).GetString());
    EXPECT_EQ(e.m_strText, description);

    CString row;
    row.Format(L"5\\tab %s\\tab %s\\tab 0.500\\tab 20,3\\tab 1\\tab %s\\par\n", StateText(3).GetString(),
               StateText(1).GetString(), description.GetString());
    EXPECT_EQ(e.ToRtf(&PemraLogStateText, kPemraErrorLogForm), row);
    const CString table = list.ToRtf(&PemraLogStateText, kPemraErrorLogForm);
    EXPECT_NE(table.Find(L"\\pard\\tx800\\tx2500\\tx4200\\tx5400\\tx6600\\tx7800\n"
                         L"{\\ul\\b ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Errors\\tab Warnings\\tab "
                         L"Description}\\par\n"),
              -1);
}

TEST_F(PemraErrorLogTest, ShortChunkKeepsItsWholeRecordsAndSaysTheLogIsIncomplete) {
    Bytes shortChunk = errorChunk(100, 10, 5);
    shortChunk.resize(shortChunk.size() + 27, 0xEE);  // and a torn sixth record, never read
    Peer().queued[0x0034] = {errorChunk(0, 100, 100), shortChunk, errorChunk(105, 3, 3)};
    DeviceLogReport report(L"Pemra96-QX7", L"SN1", L"1.15", L"TCP", L"KvoVakuPemra", &PemraLogStateText,
                           kPemraErrorLogForm);
    Protocol().ReadAllErrorLog(report.m_ErrorLog);
    EXPECT_EQ(report.m_ErrorLog.size(), 105u);
    EXPECT_EQ(LogRequests(0x0034).size(), 2u);
    EXPECT_EQ(report.m_ErrorLog.m_strIncomplete, L"the reply from record 100 held 5 of the 10 records it announced");
    EXPECT_NE(report.ToRtf(nullptr).Find(L"Incomplete: the reply from record 100 held 5 of the 10"), -1);
}

TEST_F(PemraErrorLogTest, FailedOrMisplacedChunkEndsTheReadingAndSaysWhere) {
    struct {
        const char* name;
        PemraPeer::Fault fault;
        Bytes second;
        const wchar_t* note;
    } cases[] = {
        {"refused", PemraPeer::Fault::Refuse, {}, L"no usable reply to the request from record 100"},
        {"silent", PemraPeer::Fault::Silent, {}, L"no usable reply to the request from record 100"},
        {"other start", PemraPeer::Fault::Answer, errorChunk(90, 8, 8),
         L"the reply to the request from record 100 began at record 90"},
        {"head cut", PemraPeer::Fault::Answer, Bytes{0x00, 0x64, 0x00},
         L"no usable reply to the request from record 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer().seen.clear();
        Peer().faults.clear();
        Peer().queued[0x0034] = {errorChunk(0, 100, 100)};
        DWORD start = 0;
        ErrorLogList list;
        ASSERT_TRUE(Protocol().ReadErrorLog(start, list));
        // The second request: nothing scripted is a refusal.
        if (!c.second.empty()) Peer().queued[0x0034].push_back(c.second);
        if (c.fault != PemraPeer::Fault::Answer) Peer().faults[0x0034] = c.fault;
        EXPECT_FALSE(Protocol().ReadErrorLog(start, list));
        EXPECT_EQ(start, 100u);
        EXPECT_EQ(list.size(), 100u);  // the first chunk is kept
        EXPECT_EQ(list.m_strIncomplete, c.note);
    }
}

TEST_F(PemraErrorLogTest, EventLogPagesByThirtyTwoWhileTwoOrMoreCome) {
    Peer().queued[0x0038] = {eventChunk(0, 32), eventChunk(32, 2), eventChunk(34, 1)};
    EventLogList list;
    Protocol().ReadAllEventLog(list);
    EXPECT_EQ(list.size(), 35u);
    EXPECT_EQ(LogRequests(0x0038), (std::vector<std::pair<WORD, WORD>>{{0, 32}, {32, 32}, {34, 32}}));
    EXPECT_TRUE(list.m_strIncomplete.IsEmpty());

    Peer().queued[0x0038] = {eventChunk(0, 32)};  // then refused
    Protocol().ReadAllEventLog(list);
    EXPECT_EQ(list.size(), 32u);
    EXPECT_EQ(list.m_strIncomplete, L"no usable reply to the request from record 32");
}

}  // namespace
