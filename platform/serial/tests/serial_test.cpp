// COM ports over the in-process pair and over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kvo/serial/comm.h"
#include "kvo/serial/serial.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Closing at scope exit means a fatal assertion that returns early still frees the port.
// INVALID_HANDLE_VALUE is skipped, so a test can wrap the result of an open first and check it
// afterwards.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE v) : h(v) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

// Opened without the overlapped flag, so reads, writes and event waits on the handle block the
// calling thread. That is why tests needing late input start a second thread.
HANDLE openCom(const wchar_t* name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Makes a single ReadFile call and trims the buffer to the bytes received. A time-out still counts
// as success, so callers see it as a short or empty string.
std::string readString(HANDLE h, DWORD size) {
    std::string buf(size, '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf.data(), size, &got, nullptr)) << GetLastError();
    buf.resize(got);
    return buf;
}

// A fatal assertion here returns from this helper only; the calling test carries on with its next
// statement.
void writeString(HANDLE h, const std::string& s) {
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &done, nullptr)) << GetLastError();
    ASSERT_EQ(done, s.size());
}

class SerialPairPort : public ::testing::Test {
protected:
    // Maps COM7 to a pair named after the running test, for example
    // "pair:ModemLinesAreScriptedAndRead". The test must build its SerialPair with the same
    // pairName() or the open finds no far end.
    void SetUp() override { kvo::win::setSetting("KVO_COM7", std::string("pair:") + pairName()); }
    void TearDown() override { kvo::win::setSetting("KVO_COM7", std::nullopt); }
    std::string pairName() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
};

TEST_F(SerialPairPort, RoundTripUnderEitherPortName) {
    kvo::serial::SerialPair pair(pairName());
    // Each pass opens the port again, which works only because the Handle of the previous pass was
    // destroyed at the end of the loop body.
    for (const wchar_t* name : {L"COM7", L"\\\\.\\COM7", L"com7"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        Handle port(openCom(name));
        ASSERT_NE(port.h, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_TRUE(pair.hostOpen());

        // A port is exclusive.
        HANDLE second = openCom(L"COM7");
        // The second open uses plain COM7 even when the first used another spelling, so
        // exclusivity belongs to the port and not to the text of its name.
        EXPECT_EQ(second, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

        // The third field is the constant part of the total read time-out. If the reply never
        // came, the read below would give up after 500 ms with a short string instead of hanging.
        COMMTIMEOUTS t{0, 0, 500, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(port, &t));
        writeString(port, "PING\r");
        const auto got = pair.readExactly(5, milliseconds(1000));
        EXPECT_EQ(std::string(got.begin(), got.end()), "PING\r");
        pair.write("PONG\r");
        EXPECT_EQ(readString(port, 5), "PONG\r");

        DCB dcb{};
        // Reading the current state first fills the whole record, so the later SetCommState
        // changes just the four fields assigned here.
        ASSERT_TRUE(GetCommState(port, &dcb));
        EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
        dcb.BaudRate = CBR_19200;
        dcb.ByteSize = 7;
        dcb.Parity = EVENPARITY;
        dcb.StopBits = TWOSTOPBITS;
        ASSERT_TRUE(SetCommState(port, &dcb));
        // The far end reports what the port was set to, which shows that the settings crossed the
        // pair and were not merely stored in the handle.
        const auto line = pair.lineSettings();
        EXPECT_EQ(line.baudRate, 19200u);
        EXPECT_EQ(line.byteSize, 7);
        EXPECT_EQ(line.parity, EVENPARITY);
        EXPECT_EQ(line.stopBits, TWOSTOPBITS);
        // Nine data bits are out of range; the other fields still hold the values accepted a
        // moment ago, so the refusal can only come from this one.
        dcb.ByteSize = 9;
        EXPECT_FALSE(SetCommState(port, &dcb));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(pair.hostOpen()) << "closing the handle frees the port";
}

TEST_F(SerialPairPort, ModemLinesAreScriptedAndRead) {
    kvo::serial::SerialPair pair(pairName());
    Handle port(openCom(L"COM7"));
    ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
    struct Inputs {
        bool cts, dsr, ring, dcd;
        DWORD status;
    };
    const Inputs inputs[] = {
        {false, false, false, false, 0},
        {true, false, false, false, MS_CTS_ON},
        {false, true, false, false, MS_DSR_ON},
        {true, true, false, false, MS_CTS_ON | MS_DSR_ON},
        {false, false, true, true, MS_RING_ON | MS_RLSD_ON},
    };
    // Each row sets all four inputs, so rows don't depend on their order. The dcd input is
    // reported as MS_RLSD_ON.
    for (const Inputs& in : inputs) {
        pair.setCts(in.cts);
        pair.setDsr(in.dsr);
        pair.setRing(in.ring);
        pair.setDcd(in.dcd);
        // A junk start value keeps the all-off row from passing if the call left status unwritten.
        DWORD status = 0xdead;
        ASSERT_TRUE(GetCommModemStatus(port, &status));
        EXPECT_EQ(status, in.status);
    }
    struct Output {
        DWORD function;
        bool dtr, rts, brk;
    };
    // Applied in order: each row is the state after its function.
    const Output outputs[] = {
        {SETDTR, true, false, false},   {SETRTS, true, true, false},    {CLRRTS, true, false, false},
        {SETBREAK, true, false, true},  {CLRBREAK, true, false, false}, {CLRDTR, false, false, false},
    };
    // The expected values carry over from row to row, so reordering the table breaks it. The first
    // row also needs RTS and break to be off after opening, since SETDTR touches neither.
    for (const Output& o : outputs) {
        ASSERT_TRUE(EscapeCommFunction(port, o.function));
        EXPECT_EQ(pair.dtr(), o.dtr) << o.function;
        EXPECT_EQ(pair.rts(), o.rts) << o.function;
        EXPECT_EQ(pair.breakOn(), o.brk) << o.function;
    }
    EXPECT_FALSE(EscapeCommFunction(port, 42));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// ReadFile on a port as COMMTIMEOUTS says; the far end has `ready` queued
// and writes `late` after `lateAfterMs`.
TEST_F(SerialPairPort, ReadTimeoutsFollowCommTimeouts) {
    // A negative lateAfterMs means no late writer. The bounds minMs and maxMs apply to the whole
    // ReadFile call, in milliseconds.
    struct Case {
        const char* name;
        COMMTIMEOUTS timeouts;
        std::string ready;
        int lateAfterMs;
        std::string late;
        DWORD request;
        std::string expected;
        int minMs, maxMs;
    };
    // The multiplier counts requested bytes, not received ones: a request of 5 with multiplier 10
    // and constant 100 waits 5 * 10 + 100 = 150 ms. Counting the 3 bytes that arrive would give
    // 130 ms, under the row's minimum of 140.
    const Case cases[] = {
        {"interval MAXDWORD answers what is there", {MAXDWORD, 0, 0, 0, 0}, "ab", -1, "", 10, "ab", 0, 100},
        {"interval MAXDWORD with nothing there", {MAXDWORD, 0, 0, 0, 0}, "", -1, "", 10, "", 0, 100},
        {"total constant runs out", {0, 0, 200, 0, 0}, "", -1, "", 10, "", 180, 600},
        {"multiplier and constant", {0, 10, 100, 0, 0}, "abc", -1, "", 5, "abc", 140, 600},
        {"first byte ends a MAXDWORD/MAXDWORD wait", {MAXDWORD, MAXDWORD, 1000, 0, 0}, "", 50, "xy", 10, "xy", 40, 700},
        {"MAXDWORD/MAXDWORD with nothing", {MAXDWORD, MAXDWORD, 150, 0, 0}, "", -1, "", 10, "", 140, 600},
        {"interval after the first bytes", {60, 0, 0, 0, 0}, "abc", -1, "", 10, "abc", 50, 500},
        {"no time-outs wait for the whole request", {0, 0, 0, 0, 0}, "ab", 80, "cd", 4, "abcd", 70, 800},
        {"a full request returns before the total", {0, 0, 2000, 0, 0}, "abcd", -1, "", 4, "abcd", 0, 300},
    };
    kvo::serial::SerialPair pair(pairName());
    Handle port(openCom(L"COM7"));
    ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One port serves all the cases, so bytes left by an earlier row must go before the next
        // row queues its own.
        ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
        COMMTIMEOUTS t = c.timeouts;
        ASSERT_TRUE(SetCommTimeouts(port, &t));
        pair.write(c.ready);
        // Timed from before the late writer starts: it can only be later.
        const auto start = Clock::now();
        std::thread writer;
        if (c.lateAfterMs >= 0) {
            // The thread holds references to pair and to the current row, so it has to be joined
            // before this pass ends.
            writer = std::thread([&pair, &c] {
                std::this_thread::sleep_for(milliseconds(c.lateAfterMs));
                pair.write(c.late);
            });
        }
        const std::string got = readString(port, c.request);
        const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
        // Joined after the elapsed time is taken, so the writer's own finish isn't measured. Rows
        // without a late writer leave the thread unjoinable, and joining it would throw.
        if (writer.joinable()) writer.join();
        EXPECT_EQ(got, c.expected);
        // Minimums sit a little under the nominal wait to allow for timer rounding; maximums are
        // loose to allow for a busy machine.
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
    }
}

TEST_F(SerialPairPort, QueueCountsPurgeAndCommEvents) {
    kvo::serial::SerialPair pair(pairName());
    Handle port(openCom(L"COM7"));
    ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
    pair.write("12345");
    COMSTAT stat{};
    // Starts nonzero so that the check for 0 proves the call wrote it.
    DWORD errors = 1;
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 5u);
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR));
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);

    ASSERT_TRUE(SetCommMask(port, EV_CTS | EV_DSR));
    DWORD mask = 0;
    ASSERT_TRUE(GetCommMask(port, &mask));
    EXPECT_EQ(mask, EV_CTS | EV_DSR);
    // The delay gives the main thread time to enter WaitCommEvent. The data is written before DSR
    // changes, so a wait that ignored the mask would end on the wrong event.
    std::thread raise([&pair] {
        std::this_thread::sleep_for(milliseconds(50));
        pair.write("ignored: not in the mask");
        pair.setDsr(true);
    });
    DWORD events = 0;
    ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));
    raise.join();
    EXPECT_EQ(events, DWORD(EV_DSR));
}

TEST_F(SerialPairPort, OpenFailuresAndAVanishedFarEnd) {
    kvo::win::setSetting("KVO_COM8", std::nullopt);
    HANDLE h = openCom(L"COM8");
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << "an unmapped port does not exist";
    // SetUp has mapped COM7, but no SerialPair exists yet; the error is the same as for a port
    // with no mapping.
    h = openCom(L"COM7");
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << "no pair of that name lives";

    // Held by pointer so that the far end can be destroyed while the port is still open.
    auto pair = std::make_unique<kvo::serial::SerialPair>(pairName());
    // A name can belong to one living pair at a time; a duplicate throws and leaves the first
    // usable, as the open below shows.
    EXPECT_THROW(kvo::serial::SerialPair{pairName()}, std::invalid_argument);
    Handle port(openCom(L"COM7"));
    ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
    // All zeros means no time limit, so only the loss of the far end can end the read.
    COMMTIMEOUTS t{0, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
    std::thread unplug([&pair] {
        std::this_thread::sleep_for(milliseconds(50));
        pair.reset();
    });
    char buf[4];
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(port, buf, sizeof buf, &got, nullptr)) << "a blocked read ends when the far end goes";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    unplug.join();
    DWORD done = 0;
    // The loss is lasting: later calls on the open handle fail with the same error as the
    // interrupted read.
    EXPECT_FALSE(WriteFile(port, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
}

TEST(SerialPty, RoundTripThroughAPseudoTerminal) {
    // The test holds the master side and plays the device. O_NOCTTY keeps the terminal from
    // becoming the process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Both grantpt and unlockpt must succeed before the slave side can be opened.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char slave[128];
    ASSERT_EQ(::ptsname_r(master, slave, sizeof slave), 0);
    // Here the setting holds a device path in place of a "pair:" name.
    kvo::win::setSetting("KVO_COM9", std::string(slave));
    {
        // The inner scope closes the port before the mapping is removed and the master is closed.
        Handle port(openCom(L"COM9"));
        ASSERT_NE(port.h, INVALID_HANDLE_VALUE) << GetLastError();
        DCB dcb{};
        ASSERT_TRUE(GetCommState(port, &dcb));
        dcb.BaudRate = CBR_115200;
        ASSERT_TRUE(SetCommState(port, &dcb));
        COMMTIMEOUTS t{0, 0, 1000, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(port, &t));

        writeString(port, "STATUS?\r");
        std::string fromHost;
        // A terminal read may return part of the message, so pieces are gathered until all 8 bytes
        // are in. The poll limits each wait to one second.
        while (fromHost.size() < 8) {
            pollfd p{master, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 1000), 1);
            char buf[32];
            const ssize_t n = ::read(master, buf, sizeof buf);
            ASSERT_GT(n, 0);
            fromHost.append(buf, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(fromHost, "STATUS?\r") << "raw mode: no translation of CR";
        ASSERT_EQ(::write(master, "OK\r\n", 4), 4);
        EXPECT_EQ(readString(port, 4), "OK\r\n");

        // No modem lines on a pseudo-terminal: all off, and setting them is harmless.
        DWORD status = 0xdead;
        ASSERT_TRUE(GetCommModemStatus(port, &status));
        EXPECT_EQ(status, 0u);
        EXPECT_TRUE(EscapeCommFunction(port, SETDTR));
    }
    // This test has no fixture, so it must remove its own mapping.
    kvo::win::setSetting("KVO_COM9", std::nullopt);
    ::close(master);
}

}  // namespace
