// Reading a whole log chunk by chunk: where it starts and stops, what the
// list holds afterwards, and that an instrument which never ends its log
// cannot keep the reader going for ever.
#include <gtest/gtest.h>

#include "report_fakes.h"

namespace {

using reports_test::FakeReportSource;

TEST(LogReadingTest, ReadsChunksUntilAShortOneAndSortsTheResult) {
    const struct {
        const char* name;
        size_t entries;
        std::vector<DWORD> starts;
    } cases[] = {
        {"20 entries", 20, {0, 8, 16}},
        {"exactly 16", 16, {0, 8, 16}},
        {"none", 0, {0}},
        {"short first chunk", 5, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReportSource source;
        source.errorCount = c.entries;
        ErrorLogList list;
        EXPECT_TRUE(source.ReadAllErrorLog(list));
        EXPECT_EQ(source.errorStarts, c.starts);
        ASSERT_EQ(list.size(), c.entries);
        // The fake's times fall with the ID: sorted, the last read comes first.
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].m_nID, static_cast<LONG>(c.entries - 1 - i));
    }
}

TEST(LogReadingTest, AFailureKeepsWhatCameBeforeAndARefreshStartsAfresh) {
    FakeReportSource source;
    source.errorCount = 30;
    source.eventCount = 30;
    source.failFrom = 2;
    ErrorLogList errors;
    EventLogList events;
    EXPECT_TRUE(source.ReadAllErrorLog(errors));
    EXPECT_TRUE(source.ReadAllEventLog(events));
    EXPECT_EQ(errors.size(), 16u);
    EXPECT_EQ(events.size(), 8u);
    EXPECT_EQ(events.front().m_nID, 7) << "sorted by time";

    ErrorLogList beforeLoss;
    FakeReportSource lost;
    lost.errorCount = 30;
    lost.throwFrom = 1;  // the link fails under the second request
    EXPECT_TRUE(lost.ReadAllErrorLog(beforeLoss));
    EXPECT_EQ(beforeLoss.size(), 8u);
    EXPECT_EQ(lost.errorCalls, 2);

    source.failFrom = 0;  // the instrument is gone: a refresh shows an empty log
    source.errorCalls = source.eventCalls = 0;
    EXPECT_TRUE(source.ReadAllErrorLog(errors));
    EXPECT_TRUE(source.ReadAllEventLog(events));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(events.empty());
}

TEST(LogReadingTest, AnEndlessLogStopsAtTheLimitAndAnEmptyFullAnswerEndsTheRead) {
    FakeReportSource endless;
    endless.endless = true;
    ErrorLogList errors;
    EventLogList events;
    EXPECT_TRUE(endless.ReadAllErrorLog(errors));
    EXPECT_TRUE(endless.ReadAllEventLog(events));
    EXPECT_EQ(errors.size(), IDeviceReportSource::MAX_LOG_ENTRIES);
    EXPECT_EQ(events.size(), IDeviceReportSource::MAX_LOG_ENTRIES);
    EXPECT_EQ(endless.errorCalls, static_cast<int>(IDeviceReportSource::MAX_LOG_ENTRIES / 8));
    EXPECT_EQ(endless.eventCalls, static_cast<int>(IDeviceReportSource::MAX_LOG_ENTRIES / 4));

    FakeReportSource stuck;
    stuck.fullChunkWithoutEntries = true;
    EXPECT_TRUE(stuck.ReadAllErrorLog(errors));
    EXPECT_EQ(stuck.errorCalls, 1);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
