// The Ulvo error and event logs: paging against the simulator (8 and 4
// records per reply), the end of a log, a reply that answers another start
// index, the decoding of one record of each, and the bound that keeps an
// instrument that always claims more from holding the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UlvoTexts.h"
#include "ulvo_reports_fixture.h"

namespace {

using namespace ulvo_reports;

// A log chunk of `n` records from `first` on, announcing `announced`.
Bytes UlvoErrorChunk(WORD first, unsigned n, unsigned announced) {
    Bytes b(4 + 28 * n, 0);
    UlvoPut16(b, 0, first);
    UlvoPut16(b, 2, announced);
    for (unsigned k = 0; k < n; ++k) UlvoPut16(b, 4 + 28 * k, first + k + 1);
    return b;
}

std::vector<WORD> UlvoLogStarts(const ulvo_wire::UlvoPeer& peer) {
    std::vector<WORD> starts;
    for (const ulvo_wire::UlvoSeenRequest& r : peer.seen)
        starts.push_back(static_cast<WORD>(r.payload[0] << 8 | r.payload[1]));
    return starts;
}

class UlvoLogsSim : public UlvoReportsTest {
protected:
    explicit UlvoLogsSim(kvo::sim::ulvo::Options options = UlvoReportsOptions()) : UlvoReportsTest(options) {}
    CUlvoReportProtocol m_Protocol{Device()};
};

TEST_F(UlvoLogsSim, ErrorLogOfTwentyIsReadInChunksOfEightEightFour) {
    ErrorLogList list;
    ASSERT_TRUE(m_Protocol.ReadAllErrorLog(list));
    EXPECT_EQ(list.size(), 20u);
    EXPECT_EQ(UlvoLogStarts(Peer()), (std::vector<WORD>{0, 8, 16}));
    for (const ulvo_wire::UlvoSeenRequest& r : Peer().seen) {
        EXPECT_EQ(r.code, ULVO_CMD_ERROR_LOG);
        EXPECT_EQ(r.payload, (Bytes{r.payload[0], r.payload[1], 0x00, 100}));
    }
    for (const ErrorLogEntry& e : list) EXPECT_TRUE(e.m_strText.Left(2) == L"f:") << e.m_strText.GetString();
}

TEST_F(UlvoLogsSim, EventLogOfTenIsReadInChunksOfFourUntilOneBringsFewerThanTwo) {
    EventLogList list;
    ASSERT_TRUE(m_Protocol.ReadAllEventLog(list));
    EXPECT_EQ(list.size(), 10u);
    // 4, 4, 2 records; a chunk of 2 may have more behind it.
    EXPECT_EQ(UlvoLogStarts(Peer()), (std::vector<WORD>{0, 4, 8, 10}));
    for (const ulvo_wire::UlvoSeenRequest& r : Peer().seen) EXPECT_EQ(r.payload[3], 32);
    for (const EventLogEntry& e : list) EXPECT_FALSE(e.m_strText.IsEmpty());
}

class UlvoLogsSimSixteen : public UlvoLogsSim {
protected:
    static kvo::sim::ulvo::Options Sixteen() {
        kvo::sim::ulvo::Options o = UlvoReportsOptions();
        o.errorLogEntries = 16;
        o.eventLogEntries = 1;
        return o;
    }
    UlvoLogsSimSixteen() : UlvoLogsSim(Sixteen()) {}
};

TEST_F(UlvoLogsSimSixteen, AFullLastChunkNeedsOneMoreRequestThatBringsNothing) {
    ErrorLogList errors;
    m_Protocol.ReadAllErrorLog(errors);
    EXPECT_EQ(errors.size(), 16u);
    EXPECT_EQ(UlvoLogStarts(Peer()), (std::vector<WORD>{0, 8, 16}));
    Peer().seen.clear();
    EventLogList events;
    m_Protocol.ReadAllEventLog(events);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(UlvoLogStarts(Peer()), (std::vector<WORD>{0}));
}

TEST_F(UlvoLogsSim, ErrorRecordDecodesIntoTheEntryAndItsDescription) {
    UseScript();
    Bytes chunk = UlvoErrorChunk(0, 1, 1);
    chunk[4 + 2] = 8, chunk[4 + 3] = 7;    // state, previous state
    UlvoPut32(chunk, 4 + 4, 7200);         // 2 h
    UlvoPut32(chunk, 4 + 8, 0x00000001);   // error mask bits 32 ...
    UlvoPut32(chunk, 4 + 12, 0x00000021);  // ... 0 and 5
    UlvoPut32(chunk, 4 + 20, 0x00000004);  // warning 2
    UlvoPut32(chunk, 4 + 24, 0xA5);
    Peer().replies[ULVO_CMD_ERROR_LOG] = chunk;
    ErrorLogList list;
    DWORD start = 0;
    EXPECT_FALSE(m_Protocol.ReadErrorLog(start, list));  // one record: the log is complete
    EXPECT_EQ(start, 1u);
    ASSERT_EQ(list.size(), 1u);
    const ErrorLogEntry& e = list[0];
    EXPECT_EQ(e.m_nID, 1);
    EXPECT_EQ(e.m_nState, 8);
    EXPECT_EQ(e.m_nPreviousState, 7);
    EXPECT_DOUBLE_EQ(e.m_dHours, 2.0);
    EXPECT_TRUE(e.m_Errors.IsSet(0) && e.m_Errors.IsSet(5) && e.m_Errors.IsSet(32));
    EXPECT_TRUE(e.m_Warnings.IsSet(2));
    CString expected;
    expected.Format(L"f:000000A5, ERR00:%s, ERR05:%s, ERR32:%s", FormatErrorText(0).GetString(),
                    FormatErrorText(5).GetString(), FormatErrorText(32).GetString());
    EXPECT_EQ(std::wstring(e.m_strText.GetString()), std::wstring(expected.GetString()));
}

TEST_F(UlvoLogsSim, EventRecordTextFillsItsFieldAndTheCountIsCutToWhatCame) {
    UseScript();
    Bytes chunk(4 + 128, 0);
    UlvoPut16(chunk, 0, 4);
    UlvoPut16(chunk, 2, 32);  // announces a full chunk, carries one record
    UlvoPut16(chunk, 4, 5);
    UlvoPut16(chunk, 6, 17);
    UlvoPut32(chunk, 8, 3600);
    std::memset(chunk.data() + 12, 'e', 120);  // no terminating zero
    Peer().replies[ULVO_CMD_EVENT_LOG] = chunk;
    EventLogList list;
    DWORD start = 4;
    EXPECT_FALSE(m_Protocol.ReadEventLog(start, list));
    EXPECT_EQ(start, 5u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].m_nID, 5);
    EXPECT_EQ(list[0].m_nOperation, 17);
    EXPECT_EQ(list[0].m_nSeconds, 3600);
    EXPECT_EQ(std::wstring(list[0].m_strText.GetString()), std::wstring(120, L'e'));
}

TEST_F(UlvoLogsSim, AChunkForAnotherStartEndsTheLogAndKeepsWhatCame) {
    UseScript();
    // Every reply answers index 0, whatever was asked.
    Peer().replies[ULVO_CMD_ERROR_LOG] = UlvoErrorChunk(0, 8, 8);
    ErrorLogList list;
    DWORD start = 0;
    EXPECT_TRUE(m_Protocol.ReadErrorLog(start, list));
    EXPECT_EQ(start, 8u);
    EXPECT_FALSE(m_Protocol.ReadErrorLog(start, list));  // the reply still says index 0
    EXPECT_EQ(start, 8u);
    EXPECT_EQ(list.size(), 8u);
}

TEST_F(UlvoLogsSim, AnInstrumentThatAlwaysSendsFullChunksStopsAtTheEndOfItsIndex) {
    UseScript();
    // Every chunk is full and answers index 0xFFF0 then 0xFFF8: the reader
    // must not wrap to 0 and go round again.
    Peer().replies[ULVO_CMD_ERROR_LOG] = UlvoErrorChunk(0xFFF0, 8, 100);
    ErrorLogList list;
    DWORD start = 0xFFF0;
    EXPECT_TRUE(m_Protocol.ReadErrorLog(start, list));
    EXPECT_EQ(start, 0xFFF8u);
    Peer().replies[ULVO_CMD_ERROR_LOG] = UlvoErrorChunk(0xFFF8, 8, 8);
    EXPECT_FALSE(m_Protocol.ReadErrorLog(start, list));
    EXPECT_EQ(start, 0x10000u);
    EXPECT_EQ(list.size(), 16u);
    const size_t requests = Peer().seen.size();
    EXPECT_FALSE(m_Protocol.ReadErrorLog(start, list));
    EXPECT_EQ(Peer().seen.size(), requests);  // nothing asked past the end

    EventLogList events;
    DWORD eventStart = 0x10000;
    EXPECT_FALSE(m_Protocol.ReadEventLog(eventStart, events));
    EXPECT_EQ(Peer().seen.size(), requests);
}

}  // namespace
