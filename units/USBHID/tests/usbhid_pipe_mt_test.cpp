// The USB HID pipe against in-process virtual boxes: which box it opens (ids,
// product string, serial number, input reports), reads and their time-out,
// unplug and replug with the silent reconnection and error 1003 once 8 s
// passed (on a clock the test advances, and once on the real one), the box
// it reopens, writes, the box list of the setup dialogs, and the HID
// routines' edge cases; the identification the modules make of the box.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CtrlApp.h"
#include "HIDBoxIdentity.h"
#include "HidDevice.h"
#include "KeyNode.h"
#include "SDKException.h"
#include "USBHIDPipe.h"
#include "afxwin.h"
#include "kvo/hid/hid.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/error.h"
#include "report_support.h"

namespace {

using namespace usbhid_test;

// The defaults describe the signal box, so a case names only what differs. Designated initialisers
// must follow the order of these fields.
struct BoxSpec {
    std::uint16_t vid = 0x03EB;
    std::uint16_t pid = 0x2013;
    std::wstring product = L"RILOHID";
    std::wstring serial;
    // Payload bytes without the report id; the pipe reports one more, 9 for the default 8.
    std::uint16_t inputLength = 8;
};

kvo::hid::VirtualDeviceConfig Virtual(const BoxSpec& b) {
    kvo::hid::VirtualDeviceConfig c;
    c.vendorId = b.vid;
    c.productId = b.pid;
    c.versionNumber = 0x0102;
    c.product = b.product;
    c.manufacturer = L"Box maker";
    c.serialNumber = b.serial;
    c.inputReportLength = b.inputLength;
    c.outputReportLength = 8;
    return c;
}

using Boxes = std::vector<std::unique_ptr<kvo::hid::VirtualDevice>>;

Boxes Plug(const std::vector<BoxSpec>& specs) {
    Boxes boxes;
    // Boxes are plugged in list order, which the cases about the first matching box and the list
    // indexes rely on. Each one exists as long as the returned vector holds it.
    for (const auto& s : specs) boxes.push_back(std::make_unique<kvo::hid::VirtualDevice>(Virtual(s)));
    return boxes;
}

CUSBHIDPipeConfig Config(LPCTSTR serial) {
    CUSBHIDPipeConfig c;
    c.SetBoxDefaults();
    c.serialno = serial;
    return c;
}

// The code of the CSDKException a call throws, or nothing.
template <class F>
std::optional<LONG> ErrorOf(F&& f) {
    // The exception is caught by pointer and has to be released with Delete, so its code is copied
    // out first. Any other exception type passes through to the test.
    try {
        f();
    } catch (CSDKException* e) {
        const LONG code = e->GetCode();
        e->Delete();
        return code;
    }
    return std::nullopt;
}

// The payload a pushed report carries (the box's bytes without the id).
Bytes Payload(std::uint8_t seed) {
    // The seed becomes the low byte of the counter, which makes the reports of one test
    // distinguishable.
    Bytes p = Report(seed, 1, 0, 700);
    return Bytes(p.begin() + 1, p.end());  // the 8 bytes behind the id byte
}

struct ReadResult {
    DWORD length = 0;
    Bytes bytes;
};

ReadResult ReadOnce(CUSBHIDPipe& pipe, std::size_t capacity = 4096) {
    // Filled with 0xEE so that bytes the read counted but did not write would not look like valid
    // zeros.
    std::vector<BYTE> buffer(capacity, 0xEE);
    ReadResult r;
    // Read succeeds even when it has nothing to hand over; length 0 is how a time-out, a dropped
    // report or a lost box shows. Errors arrive as exceptions instead, which pass through to
    // ErrorOf and TextOf.
    EXPECT_TRUE(pipe.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &r.length));
    r.bytes.assign(buffer.begin(), buffer.begin() + r.length);
    return r;
}

// All conditions must hold together: vendor id, product id, exact product string, a serial number
// if one is configured, and an input report. A box that fails any of them is passed over and the
// search goes on to the next, as the cases with a second box show.
TEST(USBHIDPipeOpen, MatchRules) {
    struct Case {
        const char* name;
        std::vector<BoxSpec> boxes;
        std::wstring serial;           // configured
        std::optional<std::wstring> opens;  // serial number of the box opened, none: error 1000
    } cases[] = {
        {"empty serial: first box", {{.serial = L"SN-A"}, {.serial = L"SN-B"}}, L"", L"SN-A"},
        {"serial picks its box", {{.serial = L"SN-A"}, {.serial = L"SN-B"}}, L"SN-B", L"SN-B"},
        {"unknown serial", {{.serial = L"SN-A"}}, L"SN-X", std::nullopt},
        {"other product string", {{.product = L"RILOHID2", .serial = L"P"}, {.serial = L"R"}}, L"", L"R"},
        {"product compared exactly", {{.product = L"rilohid", .serial = L"P"}}, L"", std::nullopt},
        {"other vendor", {{.vid = 0x03EC, .serial = L"V"}, {.serial = L"R"}}, L"", L"R"},
        {"other product id", {{.pid = 0x2014, .serial = L"V"}}, L"", std::nullopt},
        {"no input reports is never opened", {{.serial = L"N", .inputLength = 0}, {.serial = L"R"}}, L"", L"R"},
        {"no box at all", {}, L"", std::nullopt},
    };
    for (const auto& c : cases) {
        Boxes boxes = Plug(c.boxes);
        CUSBHIDPipe pipe;
        CUSBHIDPipeConfig config = Config(c.serial.c_str());
        ASSERT_TRUE(pipe.SetConfig(&config));
        const auto error = ErrorOf([&] { pipe.Open(); });
        if (!c.opens) {
            EXPECT_EQ(error, std::optional<LONG>(USBHID_ERROR_NO_DEVICE)) << c.name;
            EXPECT_FALSE(pipe.IsOpen()) << c.name;
            continue;
        }
        ASSERT_FALSE(error) << c.name << ": " << *error;
        EXPECT_TRUE(pipe.IsOpen()) << c.name;
        EXPECT_EQ(pipe.GetSerialNumberString(), CString(c.opens->c_str())) << c.name;
        // Counted over all boxes, since a handle left open on a rejected box would not show on the
        // pipe itself.
        std::size_t open = 0;
        for (const auto& b : boxes) open += b->openHandles();
        EXPECT_EQ(open, 1u) << c.name << ": the boxes looked at and not taken are closed again";
    }
}

// The message of a CSDKException a call throws.
template <class F>
CString TextOf(F&& f) {
    try {
        f();
    } catch (CSDKException* e) {
        const CString text = e->GetInfo().m_strText;
        e->Delete();
        return text;
    }
    return CString(L"(nothing thrown)");
}

TEST(USBHIDPipeOpen, FailuresCarryTheRuntimesTexts) {
    Boxes boxes = Plug({{.serial = L"SN-1"}});
    CUSBHIDPipe pipe;
    CUSBHIDPipeConfig config = Config(L"SN-9");
    pipe.SetConfig(&config);
    EXPECT_EQ(TextOf([&] { pipe.Open(); }), CString(L"No USB HID box SN-9 is connected."));
    config.serialno = L"SN-1";
    // The pipe works on its own copy, so a changed configuration has to be handed over again
    // before it counts.
    pipe.SetConfig(&config);
    ASSERT_TRUE(pipe.Open());
    // Makes the first failed read throw; with reconnection on it would return nothing and start
    // the 8 s wait.
    pipe.SetAutoReconnect(false);
    boxes[0]->unplug();
    EXPECT_EQ(TextOf([&] { ReadOnce(pipe); }),
              CString(L"The USB HID box SN-1 was disconnected and did not come back."));
    pipe.Close();
}

// A pipe configured for any box names the box it opened by its serial number,
// and one it cannot find by the product it looks for.
TEST(USBHIDPipeOpen, AnyBoxIsNamedInItsTexts) {
    Boxes boxes = Plug({{.serial = L"SN-4"}});
    CUSBHIDPipe pipe;
    CUSBHIDPipeConfig config = Config(L"");
    pipe.SetConfig(&config);
    ASSERT_TRUE(pipe.Open());
    CString text;
    EXPECT_EQ(pipe.GetAddressText(text), CString(L"SN-4"));
    // As above, the loss is to be reported by the very next read. The text then has to name the
    // opened box, because the configured serial number is empty.
    pipe.SetAutoReconnect(false);
    boxes[0]->unplug();
    EXPECT_EQ(TextOf([&] { ReadOnce(pipe); }),
              CString(L"The USB HID box SN-4 was disconnected and did not come back."));
    pipe.Close();
    // The box is still unplugged, so the open fails. With no serial number configured the text
    // falls back to the product string, and with that emptied as well to the two ids.
    EXPECT_EQ(TextOf([&] { pipe.Open(); }), CString(L"No USB HID box \"RILOHID\" is connected."));
    config.devname.Empty();
    pipe.SetConfig(&config);
    EXPECT_EQ(TextOf([&] { pipe.Open(); }), CString(L"No USB HID box VID 0x03EB PID 0x2013 is connected."));
}

// Follows a pipe through its closed, open and closed states: lengths and strings are there only
// while a box is open, and the length going back to 0 is what makes the frame layer find nothing
// on a closed pipe.
TEST(USBHIDPipeOpen, KeepsTheBoxIdentityAndLengths) {
    Boxes boxes = Plug({{.serial = L"SN-7", .inputLength = 12}});
    CUSBHIDPipe pipe;
    EXPECT_EQ(pipe.GetType(), PIPE_TYPE_HID);
    EXPECT_EQ(pipe.GetHandleValue(), -1);
    EXPECT_FALSE(pipe.GetReportLengths(nullptr, nullptr, nullptr)) << "closed";
    CUSBHIDPipeConfig config = Config(L"SN-7");
    CTCPPipeConfig tcp;
    EXPECT_FALSE(pipe.SetConfig(&tcp)) << "only a USB HID configuration";
    ASSERT_TRUE(pipe.SetConfig(&config));
    ASSERT_TRUE(pipe.Open());
    // The feature length starts at -1, so the expected 0 proves that it was written.
    int output = 0, input = 0, feature = -1;
    ASSERT_TRUE(pipe.GetReportLengths(&output, &input, &feature));
    EXPECT_EQ(input, 13) << "the report-id byte counts";
    EXPECT_EQ(output, 9);
    EXPECT_EQ(feature, 0);
    EXPECT_EQ(pipe.GetInputReportLength(), 13);
    EXPECT_EQ(pipe.GetProductString(), CString(L"RILOHID"));
    EXPECT_EQ(pipe.GetManufacturerString(), CString(L"Box maker"));
    EXPECT_EQ(pipe.GetVersionNumber(), 0x0102u);
    CString text;
    EXPECT_EQ(pipe.GetAddressText(text), CString(L"SN-7"));
    EXPECT_EQ(pipe.GetDescription(text), CString(L"USBHID SN-7"));
    pipe.Close();
    EXPECT_FALSE(pipe.IsOpen());
    EXPECT_EQ(pipe.GetInputReportLength(), 0);
    EXPECT_EQ(boxes[0]->openHandles(), 0u) << "closing leaves no handle behind";
}

// What the watcher hears, in order: "lost <serial>", "back <serial>" and
// "dropped <serial>: <what>".
struct Watcher : IUSBHIDBoxWatcher {
    std::vector<std::wstring> heard;
    void OnBoxLost(const CString& serial) override { heard.push_back(L"lost " + std::wstring(serial.GetString())); }
    void OnBoxBack(const CString& serial) override { heard.push_back(L"back " + std::wstring(serial.GetString())); }
    void OnReportDropped(const CString& serial, const CString& what) override {
        heard.push_back(L"dropped " + std::wstring(serial.GetString()) + L": " + what.GetString());
    }
};

// A read that times out hands over nothing and keeps the box open; once the
// box has been silent for 500 ms (on the test's clock) its watcher hears of
// the loss, once, and of its end with the next report.
TEST(USBHIDPipeRead, OneReportPerReadAndNothingAfterTheTimeOut) {
    // The wait of a single read runs in real time, while the silence is measured on the test's
    // clock. That way 500 ms of silence can be reached exactly without sleeping: 499 is not yet a
    // loss, 500 is.
    Boxes boxes = Plug({{.serial = L"SN-1"}});
    FakeClock clock;
    CUSBHIDPipe pipe{clock};
    CUSBHIDPipeConfig config = Config(L"");
    pipe.SetConfig(&config);
    Watcher watcher;
    pipe.SetBoxWatcher(&watcher);
    // If the open did not discard queued reports, the first read would return seed 1 instead of 2.
    boxes[0]->pushInputReport(Payload(1));  // before the open: flushed
    ASSERT_TRUE(pipe.Open());
    boxes[0]->pushInputReport(Payload(2));
    boxes[0]->pushInputReport(Payload(3));
    for (std::uint8_t seed : {2, 3}) {
        const ReadResult r = ReadOnce(pipe);
        ASSERT_EQ(r.length, 9u);
        Bytes expected = Payload(seed);
        expected.insert(expected.begin(), 0);
        EXPECT_EQ(r.bytes, expected) << "the report behind its id byte 0";
    }
    const auto start = std::chrono::steady_clock::now();
    const ReadResult quiet = ReadOnce(pipe);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(quiet.length, 0u);
    // A little under the read's time-out to allow for timer granularity; the upper bound only
    // catches a read that hangs.
    EXPECT_GE(waited, std::chrono::milliseconds(70));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_FALSE(pipe.IsReconnecting()) << "a quiet box is not reopened";
    EXPECT_EQ(boxes[0]->openHandles(), 1u);
    EXPECT_TRUE(watcher.heard.empty()) << "silent for less than 500 ms";
    clock.now = 499.0;
    EXPECT_EQ(ReadOnce(pipe).length, 0u);
    EXPECT_TRUE(watcher.heard.empty());
    clock.now = 500.0;
    EXPECT_EQ(ReadOnce(pipe).length, 0u);
    EXPECT_EQ(watcher.heard, std::vector<std::wstring>{L"lost SN-1"});
    // A further silent read must not repeat the message; the loss stays noted until a report
    // arrives.
    EXPECT_EQ(ReadOnce(pipe).length, 0u);
    EXPECT_EQ(watcher.heard, std::vector<std::wstring>{L"lost SN-1"}) << "told once";
    boxes[0]->pushInputReport(Payload(5));
    EXPECT_EQ(ReadOnce(pipe).length, 9u);
    EXPECT_EQ(watcher.heard, (std::vector<std::wstring>{L"lost SN-1", L"back SN-1"}));
    // The watcher is declared after the pipe and therefore destroyed first, so the pipe has to
    // forget it before the end of the scope.
    pipe.SetBoxWatcher(nullptr);

    // The read routine itself: nothing to read into, no handle.
    BYTE buffer[16];
    // Starts at 7 so that a call which hands over nothing is seen to reset the count.
    DWORD got = 7;
    // Opens the box a second time beside the pipe's own handle, so the routine can be called
    // directly.
    HANDLE h = HidOpenDevice(0x03EB, 0x2013, L"RILOHID", 0, true);
    ASSERT_NE(h, nullptr);
    boxes[0]->pushInputReport(Payload(4));
    // A buffer of size 0 counts as success with no bytes and must not consume the report, which
    // the next call still gets.
    EXPECT_EQ(HidReadReport(h, buffer, 0, &got, 80, nullptr), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(HidReadReport(h, buffer, sizeof buffer, &got, 80, nullptr), 0u) << "the report is still queued";
    EXPECT_EQ(got, 9u);
    HidCloseDevice(h);
    EXPECT_EQ(HidReadReport(nullptr, buffer, sizeof buffer, &got, 80, nullptr), DWORD(ERROR_INVALID_HANDLE));
}

// Reads that are no whole report (another length, another id) are dropped
// one by one: the whole reports between them come through unchanged, the
// drops are counted, and the first one of an open is traced.
TEST(USBHIDPipeRead, DropsReadsThatAreNoWholeReport) {
    struct Case {
        const char* name;
        bool numbered;  // the box numbers its reports, so the id byte is the box's
        Bytes sent;     // what the box sends (its id first when numbered)
        // Applies only to the read that meets the bad report; the read of the good one uses the
        // full size.
        std::size_t capacity = 4096;  // of the read that meets it
    };
    const Bytes whole = Payload(9);
    // A box that numbers its reports sends the id itself, so its valid report needs the leading 0
    // that the pipe otherwise supplies.
    Bytes numberedWhole = whole;
    numberedWhole.insert(numberedWhole.begin(), 0);
    Bytes otherId = whole;
    otherId.insert(otherId.begin(), 7);
    const Case cases[] = {
        {"short", false, Bytes(whole.begin(), whole.begin() + 5)},
        {"one byte short", false, Bytes(whole.begin(), whole.end() - 1)},
        {"one byte long", false, [&] {
             Bytes b = whole;
             b.push_back(0x11);
             return b;
         }()},
        {"the longest a read hands over", false, Bytes(5000, 0x22)},
        {"longer than the read's buffer", false, Bytes(20, 0x33), 12},
        {"id byte not 0", true, otherId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::hid::VirtualDeviceConfig v = Virtual({.serial = L"SN-D"});
        v.reportIds = c.numbered;
        kvo::hid::VirtualDevice box(v);
        std::vector<std::wstring> drops;  // the trace's lines about dropped reads
        std::mutex traceLock;
        CUSBHIDPipe pipe;
        CUSBHIDPipeConfig config = Config(L"");
        pipe.SetConfig(&config);
        // The sink filters by the start of the line, since the pipe may trace other things too.
        // The lock guards the list in case a line comes from another thread.
        pipe.SetTraceSink([&](const std::wstring& line) {
            std::lock_guard g(traceLock);
            if (line.rfind(L"Input report dropped: ", 0) == 0) drops.push_back(line);
        });
        Watcher watcher;
        pipe.SetBoxWatcher(&watcher);
        ASSERT_TRUE(pipe.Open());
        const Bytes good = c.numbered ? numberedWhole : whole;
        for (int round = 0; round < 2; ++round) {
            box.pushInputReport(c.sent);
            box.pushInputReport(good);
        }
        for (int round = 0; round < 2; ++round) {
            // A dropped report uses up the read that met it: that read returns length 0 and does
            // not go on to the next report, so the good one needs a read of its own.
            const ReadResult dropped = ReadOnce(pipe, c.capacity);
            EXPECT_EQ(dropped.length, 0u);
            const ReadResult r = ReadOnce(pipe);
            ASSERT_EQ(r.length, 9u);
            EXPECT_EQ(r.bytes[0], 0);
            EXPECT_EQ(Bytes(r.bytes.begin() + 1, r.bytes.end()), whole) << "the next report comes whole";
        }
        EXPECT_EQ(pipe.GetDroppedReports(), 2u);
        EXPECT_FALSE(pipe.IsReconnecting()) << "a bad report is no lost box";
        // Closed before the lock is taken: a line traced while this thread held it would make the
        // sink lock the same mutex twice.
        pipe.Close();
        std::lock_guard g(traceLock);
        ASSERT_EQ(drops.size(), 1u) << "traced once";
        EXPECT_EQ(watcher.heard, std::vector<std::wstring>{L"dropped SN-D: " + drops[0]}) << "and told once";
    }
}

TEST(USBHIDPipeRead, AbortEventEndsAWaitingRead) {
    Boxes boxes = Plug({{.serial = L"SN-1"}});
    HANDLE h = HidOpenDevice(0x03EB, 0x2013, nullptr, 0, true);
    ASSERT_NE(h, nullptr);
    // Manual-reset and signalled from the start, so the read must end at once instead of waiting
    // out its 5000 ms. The answer 1 marks the abort, unlike 0 for a normal end.
    HANDLE abort = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    BYTE buffer[9];
    DWORD got = 5;
    EXPECT_EQ(HidReadReport(h, buffer, sizeof buffer, &got, 5000, abort), 1u);
    EXPECT_EQ(got, 0u);
    CloseHandle(abort);
    HidCloseDevice(h);
}

// Unplugged: reads return nothing and try to reopen the box, pausing 500 ms
// (on the test's clock) after each failure.
class USBHIDPipeUnplug : public ::testing::Test {
protected:
    void OpenOn(LPCTSTR serial, const std::vector<BoxSpec>& boxes) {
        m_Boxes = Plug(boxes);
        m_Config = Config(serial);
        m_Pipe.SetConfig(&m_Config);
        ASSERT_TRUE(m_Pipe.Open());
    }
    // Reads until a report comes or `limit` reads passed; the report's length.
    DWORD ReadUntilReport(int limit) {
        // Bounded, so a pipe that never resumes fails the test instead of hanging it.
        for (int i = 0; i < limit; ++i) {
            const ReadResult r = ReadOnce(m_Pipe);
            if (r.length) return r.length;
        }
        return 0;
    }

    FakeClock m_Clock;
    Boxes m_Boxes;
    CUSBHIDPipeConfig m_Config;
    // Declared last: it is built from the clock and, as members are destroyed in reverse order, it
    // is gone before the boxes it has open.
    CUSBHIDPipe m_Pipe{m_Clock};
};


// The read that notices the loss does not pause; each later one tries to reopen and then waits 500
// ms, so 15 attempts end at 7500, still inside the 8 s.
TEST_F(USBHIDPipeUnplug, ReplugWithinEightSecondsResumesWithoutAnError) {
    OpenOn(L"", {{.serial = L"SN-1"}});
    Watcher watcher;
    m_Pipe.SetBoxWatcher(&watcher);
    m_Boxes[0]->unplug();
    EXPECT_EQ(ReadOnce(m_Pipe).length, 0u);
    EXPECT_TRUE(m_Pipe.IsReconnecting());
    EXPECT_EQ(watcher.heard, std::vector<std::wstring>{L"lost SN-1"}) << "told once, at the failed read";
    for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadOnce(m_Pipe).length, 0u) << "attempt " << i;
    EXPECT_EQ(m_Clock.now, 7500.0) << "15 failed attempts, 500 ms each";
    m_Boxes[0]->replug();
    // Reopening and reading are separate calls. The loss is over for the pipe here, but the
    // watcher hears "back" only with the first report, as a box that opens may still be silent.
    EXPECT_EQ(ReadOnce(m_Pipe).length, 0u) << "the reopening read returns nothing";
    EXPECT_FALSE(m_Pipe.IsReconnecting());
    EXPECT_EQ(watcher.heard, std::vector<std::wstring>{L"lost SN-1"}) << "back once it reports";
    m_Boxes[0]->pushInputReport(Payload(9));
    EXPECT_EQ(ReadUntilReport(5), 9u);
    EXPECT_EQ(watcher.heard, (std::vector<std::wstring>{L"lost SN-1", L"back SN-1"}));
    // The pipe belongs to the fixture and outlives this local watcher.
    m_Pipe.SetBoxWatcher(nullptr);
    EXPECT_EQ(m_Boxes[0]->openHandles(), 1u) << "the old handle was closed";
}

// The clock starts at 100 so that the deadline is seen to count from the loss: 100 + 8000 = 8100.
// Read 1 notices the loss, reads 2 to 17 make 16 attempts of 500 ms each, and read 18 finds the
// time used up and throws.
TEST_F(USBHIDPipeUnplug, AfterEightSecondsEveryReadReports1003UntilOpenedAgain) {
    OpenOn(L"SN-1", {{.serial = L"SN-1"}});
    m_Clock.now = 100.0;
    m_Boxes[0]->unplug();
    std::optional<LONG> error;
    int reads = 0;
    while (!error && reads < 100) {
        ++reads;
        error = ErrorOf([&] { ReadOnce(m_Pipe); });
    }
    EXPECT_EQ(error, std::optional<LONG>(USBHID_ERROR_LOST));
    EXPECT_EQ(m_Clock.now, 8100.0) << "the first read past the deadline reports";
    EXPECT_EQ(reads, 18) << "the failed read, 16 attempts, then the report";
    m_Boxes[0]->replug();
    // Once reported, the loss is final for this open: reads throw without looking for the box, and
    // only Close followed by Open starts again.
    EXPECT_EQ(ErrorOf([&] { ReadOnce(m_Pipe); }), std::optional<LONG>(USBHID_ERROR_LOST)) << "even with the box back";
    EXPECT_EQ(m_Boxes[0]->openHandles(), 0u) << "no further attempt";
    m_Pipe.Close();
    EXPECT_FALSE(m_Pipe.IsReconnecting());
    ASSERT_TRUE(m_Pipe.Open());
    m_Boxes[0]->pushInputReport(Payload(1));
    EXPECT_EQ(ReadUntilReport(5), 9u);
}

TEST_F(USBHIDPipeUnplug, WithoutAutomaticReconnectionALostBoxIsReportedAtOnce) {
    OpenOn(L"", {{.serial = L"SN-1"}});
    m_Pipe.SetAutoReconnect(false);
    m_Boxes[0]->unplug();
    EXPECT_EQ(ErrorOf([&] { ReadOnce(m_Pipe); }), std::optional<LONG>(USBHID_ERROR_LOST));
}

// The box read at open is the one reopened, also when the configuration names
// none: another box with the same ids is not taken for it, and the box comes
// back under its serial number.
TEST_F(USBHIDPipeUnplug, ReconnectsToTheBoxItHadOpened) {
    struct Case {
        const char* name;
        std::wstring configured;
        std::vector<BoxSpec> boxes;  // box 0 is the one opened and unplugged
        bool takesOther;             // another box may stand in for it
    } cases[] = {
        {"empty configuration, box with a serial number", L"", {{.serial = L"SN-A"}, {.serial = L"SN-B"}}, false},
        {"configured serial number", L"SN-A", {{.serial = L"SN-A"}, {.serial = L"SN-B"}}, false},
        {"box without serial number, any box", L"", {{.serial = L""}, {.serial = L"SN-B"}}, true},
    };
    for (const auto& c : cases) {
        // Each case has its own clock, boxes and pipe, so no loss or deadline carries over from
        // the case before.
        FakeClock clock;
        Boxes boxes = Plug(c.boxes);
        CUSBHIDPipeConfig config = Config(c.configured.c_str());
        CUSBHIDPipe pipe(clock);
        pipe.SetConfig(&config);
        ASSERT_TRUE(pipe.Open()) << c.name;
        boxes[0]->unplug();
        // The first read notices the loss, the other three try to reopen. That is time enough to
        // take the second box if the pipe accepted it, and only 1500 ms of the 8 s.
        for (int i = 0; i < 4; ++i) ReadOnce(pipe);
        // With a serial number known from the open, the pipe keeps waiting for that box even if
        // the configuration is empty. A box without one can be matched only by ids and product
        // string, so SN-B is taken in its place.
        EXPECT_EQ(!pipe.IsReconnecting(), c.takesOther) << c.name;
        EXPECT_EQ(boxes[1]->openHandles(), c.takesOther ? 1u : 0u) << c.name;
        if (c.takesOther) continue;
        boxes[0]->replug();
        ReadOnce(pipe);
        EXPECT_FALSE(pipe.IsReconnecting()) << c.name << ": the box came back";
        EXPECT_EQ(boxes[0]->openHandles(), 1u) << c.name;
        EXPECT_EQ(pipe.GetSerialNumberString(), CString(c.boxes[0].serial.c_str())) << c.name;
    }
}

// Of the three reads only the second and third pause, so at least 1000 ms are expected; the bound
// of 950 leaves room for timer inaccuracy.
TEST(USBHIDPipeReal, ReplugOnTheRealClockResumes) {
    Boxes boxes = Plug({{.serial = L"SN-R"}});
    CUSBHIDPipe pipe;  // the performance-counter clock, real pauses
    CUSBHIDPipeConfig config = Config(L"");
    pipe.SetConfig(&config);
    ASSERT_TRUE(pipe.Open());
    boxes[0]->unplug();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadOnce(pipe).length, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950)) << "two 500 ms pauses";
    EXPECT_TRUE(pipe.IsReconnecting());
    boxes[0]->replug();
    ReadOnce(pipe);
    EXPECT_FALSE(pipe.IsReconnecting());
    boxes[0]->pushInputReport(Payload(5));
    EXPECT_EQ(ReadOnce(pipe).length, 9u);
}

TEST(USBHIDPipeWrite, ReportGoesToTheBoxAndARefusalIs1002) {
    Boxes boxes = Plug({{.serial = L"SN-W"}});
    Bytes seen;
    boxes[0]->onOutputReport([&](std::uint8_t id, std::span<const std::uint8_t> payload) {
        // The box receives the id apart from the payload; putting it back in front allows
        // comparison with the 9 bytes written.
        seen.assign(payload.begin(), payload.end());
        seen.insert(seen.begin(), id);
    });
    CUSBHIDPipe pipe;
    CUSBHIDPipeConfig config = Config(L"SN-W");
    pipe.SetConfig(&config);
    ASSERT_TRUE(pipe.Open());
    const Bytes report = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    DWORD written = 0;
    ASSERT_TRUE(pipe.Write(report.data(), 9, &written));
    EXPECT_EQ(written, 9u);
    EXPECT_EQ(seen, report);
    boxes[0]->unplug();
    // A write to a missing box fails at once with its own error and does not wait for a
    // reconnection. The count is reset to 0 and does not keep the 9 of the write before.
    EXPECT_EQ(ErrorOf([&] { pipe.Write(report.data(), 9, &written); }), std::optional<LONG>(USBHID_ERROR_WRITE));
    EXPECT_EQ(written, 0u);
}

// Only matching boxes are listed and numbered: SN-B is plugged in third but gets index 1, because
// the box with the other product string is left out. The configured serial number does not narrow
// the list, it only decides which entry is saved as selected.
TEST(USBHIDPipeList, ListsTheMatchingBoxesBySerialNumber) {
    Boxes boxes = Plug({{.serial = L"SN-A"}, {.product = L"OTHER", .serial = L"SN-O"}, {.serial = L"SN-B"}});
    CUSBHIDPipe pipe;
    CUSBHIDPipeConfig config = Config(L"SN-B");
    pipe.SetConfig(&config);
    CPipeList list;
    ASSERT_TRUE(pipe.FillPipeList(list));
    ASSERT_EQ(list.GetCount(), 2);
    struct Entry {
        const char* key;
        const wchar_t* text;
        long value;
    } expected[] = {{"SN-A", L"RILOHID:0 (SN-A)", 0}, {"SN-B", L"RILOHID:1 (SN-B)", 1}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.GetAt(i)->m_strKey, expected[i].key);
        EXPECT_EQ(list.GetAt(i)->m_strText, CString(expected[i].text));
        EXPECT_EQ(list.GetAt(i)->m_nValue, expected[i].value);
    }
    for (const auto& b : boxes) EXPECT_EQ(b->openHandles(), 0u) << "listing closes what it opened";

    CKeyNode node;
    ASSERT_TRUE(pipe.SavePipeList(&node));
    const CKeyNode* ports = node.FindChild(L"Ports");
    ASSERT_NE(ports, nullptr);
    const CKeyNode* hid = ports->FindChild(L"USBHID");
    ASSERT_NE(hid, nullptr);
    ASSERT_EQ(hid->GetChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CString key;
        long selected = -1;
        ASSERT_TRUE(hid->GetChild(i)->GetValue(L"Key", key));
        ASSERT_TRUE(hid->GetChild(i)->GetValue(L"Selected", selected));
        EXPECT_EQ(selected, key == L"SN-B" ? 1 : 0) << "the configured box is selected";
    }
    AssertCapture asserts;
    EXPECT_FALSE(pipe.SavePipeList(nullptr));
    EXPECT_EQ(asserts.Expressions(), std::vector<std::wstring>{L"pNode"});

    // The box picked in the list becomes the configuration's serial number.
    CUSBHIDPipeConfig picked = Config(L"");
    // Closes the circle from list to pipe: the entry's key becomes the serial number, and a second
    // pipe configured with it opens that very box.
    picked.SetAddress(list.GetAt(0));
    EXPECT_EQ(picked.serialno, CString(L"SN-A"));
    CUSBHIDPipe other;
    other.SetConfig(&picked);
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.GetSerialNumberString(), CString(L"SN-A"));
}

// The setup dialogs' combo box, filled through the module's free ports.
TEST(USBHIDPipeList, ComboListsTheBoxesAndSelectsTheConfiguredOne) {
    AFX_MODULE_STATE state{TRUE};
    AFX_MANAGE_STATE(&state);
    // Created after the switch to the test's own module state and destroyed before the switch
    // back, as locals go in reverse order.
    std::unique_ptr<CCtrlApp> app(new CCtrlApp(L"USBHIDComboTest"));
    Boxes boxes = Plug({{.serial = L"SN-A"}, {.serial = L"SN-B"}});
    HWND combo = CreateWindowW(L"COMBOBOX", L"", CBS_DROPDOWNLIST, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(combo, nullptr);
    struct Case {
        const wchar_t* serial;
        bool selected;
        LRESULT row;
    } cases[] = {{L"SN-B", true, 1}, {L"SN-A", true, 0}, {L"SN-X", false, -1}, {L"", false, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(FillUSBHIDPortCombo(combo, Config(c.serial)), c.selected) << c.serial;
        // The same combo box is filled once per case, so a count that stays at 2 shows that old
        // rows are removed first.
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2) << c.serial;
        // For an unknown or empty serial number the boxes are listed all the same, but no row is
        // selected (-1) and the function answers false.
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.row) << c.serial;
    }
    CTCPPipeConfig tcp;
    EXPECT_FALSE(FillUSBHIDPortCombo(combo, tcp));
    DestroyWindow(combo);
}

}  // namespace

namespace {

// The version is written in hexadecimal: the high byte without a leading zero, a point, then the
// low byte with two digits. So 0x0A05 becomes "A.05", not "10.05".
TEST(USBHIDBoxIdentity, SerialNumberAndFirmwareOfTheOpenBox) {
    struct Case {
        DWORD version;
        const wchar_t* firmware;
    } versions[] = {{0x0102, L"1.02"}, {0x0A05, L"A.05"}, {0x1234, L"12.34"}, {0x0000, L"0.00"}};
    for (const auto& v : versions) EXPECT_EQ(FormatHIDFirmware(v.version), CString(v.firmware)) << v.version;

    Boxes boxes = Plug({{.serial = L"SN-I"}, {.product = L"OTHERBOX", .serial = L"SN-O"}});
    CUSBHIDPipe pipe;
    CUSBHIDPipeConfig config = Config(L"");
    pipe.SetConfig(&config);
    ASSERT_TRUE(pipe.Open());
    CString serial = L"untouched", firmware = L"untouched";
    ASSERT_TRUE(IdentifyHIDBox(&pipe, &serial, nullptr));
    EXPECT_EQ(serial, CString(L"SN-I"));
    EXPECT_EQ(firmware, CString(L"untouched")) << "only the outputs given";
    ASSERT_TRUE(IdentifyHIDBox(&pipe, nullptr, &firmware));
    EXPECT_EQ(firmware, CString(L"1.02"));

    CUSBHIDPipe other;
    CUSBHIDPipeConfig otherConfig = Config(L"");
    otherConfig.devname = L"OTHERBOX";
    other.SetConfig(&otherConfig);
    ASSERT_TRUE(other.Open());
    serial = L"untouched";
    // This box has the same vendor and product ids as the signal box and is open, so its product
    // string alone makes the identification fail. A refusal leaves the outputs unwritten.
    EXPECT_FALSE(IdentifyHIDBox(&other, &serial, &firmware)) << "another product";
    EXPECT_EQ(serial, CString(L"untouched"));
    CDemoPipe demo;
    EXPECT_FALSE(IdentifyHIDBox(&demo, &serial, &firmware)) << "not a USB HID pipe";
    EXPECT_FALSE(IdentifyHIDBox(nullptr, &serial, &firmware));
}

}  // namespace
