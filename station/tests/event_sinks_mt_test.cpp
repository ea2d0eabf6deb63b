#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kvo/station/event_sinks.h"
#include "kvo/station/text.h"

namespace kvo::station {
namespace {

// A BSTR owned by the test.
struct Text {
    explicit Text(const wchar_t* s) : b(SysAllocString(s)) {}
    ~Text() { SysFreeString(b); }
    BSTR b;
};

TEST(EventSinks, RecordEveryCallWithItsArguments) {
    EventJournal journal;
    auto* detector = new DetectorEventsSink(journal, "Detector", DIID_IDetectorEvents);
    auto* errors = new ErrorsSink(journal);
    Text message(L"Lamp error \u00b5");
    Text remark(L"Autozero");
    errors->OnError(1, 0, 12, 52, message.b);
    detector->OnEvent(1, 2, 3, 4, 5, 0.5, remark.b, 0, 0);
    detector->OnStateChanged(1, 0, 7);
    detector->OnData(1, 1, 10);
    detector->OnEndData(1, 1, 2);
    errors->OnBarcodeID(1, 0, 9, nullptr);

    const auto records = journal.records();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].kind, EventKind::Error);
    EXPECT_EQ(records[0].source, "Errors");
    EXPECT_EQ(records[0].severity, 12);
    EXPECT_EQ(records[0].code, 52);
    EXPECT_EQ(records[0].text, "Lamp error \xc2\xb5");
    EXPECT_EQ(records[1].kind, EventKind::Event);
    EXPECT_EQ(records[1].channel, 2);
    EXPECT_EQ(records[1].code, 4);
    // Its own time, and in its text as the log writes times.
    EXPECT_EQ(records[1].text, "Autozero (occurrence 5, at 0.5 min)");
    EXPECT_EQ(records[1].ownMinutes, 0.5);
    EXPECT_EQ(records[2].kind, EventKind::State);
    EXPECT_EQ(records[2].code, 7);
    EXPECT_EQ(records[3].kind, EventKind::Data);
    EXPECT_EQ(records[3].code, 10);
    EXPECT_EQ(records[4].kind, EventKind::EndData);
    EXPECT_EQ(records[5].kind, EventKind::Barcode);
    EXPECT_EQ(records[5].text, "");
    EXPECT_EQ(journal.errorCount(), 1u);
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_GE(records[i].seconds, records[i - 1].seconds);
    detector->Release();
    errors->Release();
}

// What a module or instrument says is one line of events.log and of the
// terminal, with no byte that could drive the terminal.
TEST(EventSinks, RecordTextsArePrintableLines) {
    EventJournal journal;
    auto* errors = new ErrorsSink(journal);
    Text message(L"lamp\r\nerror \x1B]0;owned\x07\u009B2J");
    errors->OnError(1, 0, 12, 52, message.b);
    errors->OnBarcodeID(1, 0, 9, Text(std::wstring(1 << 20, L'b').c_str()).b);
    EventRecord own;
    own.text = "run failed: \x1B[2J";
    journal.add(own);
    const auto records = journal.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "lamp  error \\x1B]0;owned\\x07\\u009B2J");
    std::string cut(kShownLength, 'b');
    cut += "... (cut";
    EXPECT_EQ(records[1].text.rfind(cut, 0), 0u);
    EXPECT_EQ(records[2].text, "run failed: \\x1B[2J");
    errors->Release();
}

TEST(EventSinks, AnswerForTheirOwnInterfaceOnly) {
    EventJournal journal;
    auto* spectral = new SpectralEventsSink(journal, "PDADetector", DIID_IPDAEvents);
    void* p = nullptr;
    EXPECT_EQ(spectral->QueryInterface(DIID_IPDAEvents, &p), S_OK);
    EXPECT_EQ(p, static_cast<IPDAEvents*>(spectral));
    EXPECT_EQ(spectral->Release(), 1u);
    EXPECT_EQ(spectral->QueryInterface(IID_IDispatch, &p), S_OK);
    spectral->Release();
    EXPECT_EQ(spectral->QueryInterface(DIID_IDetectorEvents, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(spectral->QueryInterface(DIID_IPDAEvents, nullptr), E_POINTER);
    // Modules call the table; an Invoke shows in the journal.
    EXPECT_EQ(spectral->Invoke(6, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(journal.records().size(), 1u);
    EXPECT_EQ(spectral->Release(), 0u);
}

TEST(EventSinks, DataEventsFromModuleThreadsWakeTheReader) {
    EventJournal journal;
    auto* sink = new DetectorEventsSink(journal, "Detector", DIID_IDetectorEvents);
    EXPECT_FALSE(journal.waitForData(std::chrono::milliseconds(20)));
    constexpr int kThreads = 4, kCalls = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                sink->OnData(1, t, i);
                if (i % 50 == 0) sink->OnError(1, t, 1, i, nullptr);
            }
        });
    // At least one wait: the threads may be done before the first look.
    int wakes = 0;
    do {
        if (journal.waitForData(std::chrono::milliseconds(500))) ++wakes;
    } while (journal.records().size() < static_cast<std::size_t>(kThreads * (kCalls + kCalls / 50)));
    for (auto& t : threads) t.join();
    EXPECT_GE(wakes, 1);
    EXPECT_EQ(journal.errorCount(), static_cast<std::size_t>(kThreads * kCalls / 50));
    // Per thread the calls keep their order.
    std::vector<long> last(kThreads, -1);
    for (const EventRecord& r : journal.records()) {
        if (r.kind != EventKind::Data) continue;
        EXPECT_EQ(r.code, last[r.channel] + 1);
        last[r.channel] = r.code;
    }
    // The pending flag was consumed: nothing new, no wake.
    journal.waitForData(std::chrono::milliseconds(0));
    EXPECT_FALSE(journal.waitForData(std::chrono::milliseconds(20)));
    sink->Release();
}

TEST(EventSinks, TakingRecordsWhileModulesAddLosesNoneAndKeepsNone) {
    EventJournal journal;
    auto* sink = new DetectorEventsSink(journal, "Detector", DIID_IDetectorEvents);
    constexpr int kThreads = 3, kCalls = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) sink->OnData(1, t, i);
        });
    // The reader takes as the run loop does; each thread's records arrive
    // once each and in order across the takes.
    std::vector<long> last(kThreads, -1);
    std::size_t taken = 0;
    while (taken < static_cast<std::size_t>(kThreads * kCalls)) {
        journal.waitForData(std::chrono::milliseconds(50));
        for (const EventRecord& r : journal.take()) {
            ASSERT_EQ(r.code, last[r.channel] + 1);
            last[r.channel] = r.code;
            ++taken;
        }
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(journal.take().empty());
    EXPECT_TRUE(journal.records().empty()) << "the journal holds no taken record";
    sink->Release();
}

// The run loop reads the clock, takes the records, then reads the
// instrument: a record it did not take yet (a lost link) must not be dated
// before the time it read, or a reading taken after the loss would stand
// at a time the loss already covers. Long texts keep the writer busy
// between reading the clock and adding the record.
TEST(EventSinks, ARecordNotYetTakenIsDatedAfterTheLastTake) {
    EventJournal journal;
    const std::string longText(200000, 'x');
    std::atomic<bool> done{false};
    std::thread module([&] {
        for (int i = 0; i < 200; ++i) {
            EventRecord record;
            record.kind = EventKind::Error;
            record.text = longText;
            journal.add(std::move(record));
        }
        done = true;
    });
    double readBefore = -1.0;  // the clock as read before the last take
    std::size_t early = 0, taken = 0;
    while (!done.load() || taken < 200) {
        const double now = journal.elapsedSeconds();
        for (const EventRecord& r : journal.take()) {
            if (r.seconds < readBefore) ++early;
            ++taken;
        }
        readBefore = now;
    }
    module.join();
    EXPECT_EQ(taken, 200u);
    EXPECT_EQ(early, 0u) << "records dated before a take that did not see them";
}

// Before the method goes, the run waits for the instrument's first sign of
// any kind: an error or a state change from a module thread wakes it as a
// data event does, and records already waiting answer at once.
TEST(EventSinks, AnyRecordWakesAWaiterForRecords) {
    EventJournal journal;
    auto* sink = new DetectorEventsSink(journal, "Detector", DIID_IDetectorEvents);
    EXPECT_FALSE(journal.waitForRecords(std::chrono::milliseconds(20)));
    const auto start = std::chrono::steady_clock::now();
    std::thread module([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sink->OnStateChanged(1, 0, 6);
    });
    EXPECT_TRUE(journal.waitForRecords(std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "woken by the time-out";
    module.join();
    EXPECT_TRUE(journal.waitForRecords(std::chrono::milliseconds(0))) << "the state record waits to be taken";
    EXPECT_EQ(journal.take().size(), 1u);
    EXPECT_FALSE(journal.waitForRecords(std::chrono::milliseconds(0)));
    sink->Release();
}

}  // namespace
}  // namespace kvo::station
