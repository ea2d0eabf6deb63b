// Socket and serial pipes against the simulator's loopback TCP server and
// in-process serial pair.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "Pipe.h"
#include "kvo/net/net.h"
#include "kvo/serial/comm.h"
#include "SDKException.h"
#include "kvo/sim/echo_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/win/settings.h"
#include "support/link_support.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdktest::settledFdCount;

// Reads until `want` bytes came or a second passed.
std::string readSome(IPipe& pipe, std::size_t want) {
    std::string got;
    // The deadline ends the loop when too few bytes come, since an empty Read succeeds with n at
    // 0. A CSDKException from Read is not caught here and reaches the caller, which the test of a
    // closed server relies on.
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        BYTE buffer[256];
        DWORD n = 0;
        EXPECT_TRUE(pipe.Read(buffer, sizeof buffer, &n));
        // Only the n bytes reported are taken. One read may bring more than is still wanted, so
        // the result can be longer than `want`.
        got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
}

void writeText(IPipe& pipe, const std::string& text) {
    DWORD written = 0;
    // The text must go out in a single Write; a partial write fails the check instead of being
    // continued.
    EXPECT_TRUE(pipe.Write(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), &written));
    EXPECT_EQ(written, text.size());
}

// The code of the CSDKException that `fn` throws; 0 when it throws none.
template <class F>
LONG thrownCode(F fn, DWORD* systemError = nullptr) {
    try {
        fn();
    } catch (CSDKException* e) {
        // Both codes are read before Delete, because the exception is thrown by pointer and is
        // gone after that call.
        const LONG code = e->GetCode();
        if (systemError) *systemError = e->GetSystemError();
        e->Delete();
        return code;
    }
    return 0;
}

class SocketPipeTest : public ::testing::Test {
protected:
    // A fixture member is built before the test body and destroyed after it, so sockets stay
    // started for as long as the servers and pipes local to a test exist.
    kvo::sdktest::SocketsStarted sockets;
};

TEST_F(SocketPipeTest, ExchangesBytesWithTheServerAndReportsItsClose) {
    // Port 0 lets the system choose a free port, so the pipe has to ask server.port() for the real
    // one.
    kvo::sim::TcpEndpoint server(std::make_unique<kvo::sim::EchoModel>(), "127.0.0.41", 0);
    CSocketPipe pipe;
    pipe.SetAddress(L"127.0.0.41", server.port());
    std::vector<std::wstring> trace;
    pipe.SetTraceSink([&](const std::wstring& line) { trace.push_back(line); });
    ASSERT_TRUE(pipe.Open());
    EXPECT_TRUE(pipe.IsOpen());
    EXPECT_NE(pipe.GetHandleValue(), -1);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), L"Opened TCP_IP 127.0.0.41:" + std::to_wstring(server.port()));

    BYTE buffer[16];
    // Starts at 7 so that the zero checked below must have been written by Read.
    DWORD n = 7;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(pipe.Read(buffer, sizeof buffer, &n)) << "nothing to read is no failure";
    EXPECT_EQ(n, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms) << "reads wait a bounded time";

    writeText(pipe, "hello\n");
    // The echo ends its line with CR LF, so the 6 bytes sent come back as 7.
    EXPECT_EQ(readSome(pipe, 7), "hello\r\n");

    server.stop();
    DWORD error = 0;
    // Once the server is gone, a read throws instead of reporting zero bytes, which would look
    // like a quiet line. 10054 is WSAECONNRESET.
    EXPECT_EQ(thrownCode([&] { readSome(pipe, 1); }, &error), PIPE_ERROR_READ);
    EXPECT_EQ(error, 10054u);
    pipe.Close();
    EXPECT_FALSE(pipe.IsOpen());
    EXPECT_EQ(thrownCode([&] { writeText(pipe, "x"); }), PIPE_ERROR_WRITE);
}

// A module may connect the socket itself and leave it non-blocking: reads
// still wait a bounded time for data instead of returning at once (a
// receive thread would spin) or blocking until bytes come (it could never
// be stopped), and a socket replaced behind the pipe's back is no different.
TEST_F(SocketPipeTest, ASocketTheModuleConnectedWaitsBoundedForData) {
    kvo::sim::TcpEndpoint server(std::make_unique<kvo::sim::EchoModel>(), "127.0.3.150", 0);
    CSocketPipe pipe;
    // Puts a connected socket straight into m_hSocket without calling Open, so the pipe gets no
    // chance to set the socket's mode itself.
    auto connectOwn = [&](bool nonBlocking) {
        pipe.m_hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(server.port());
        remote.sin_addr.s_addr = inet_addr("127.0.3.150");
        ASSERT_EQ(connect(pipe.m_hSocket, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
        u_long on = nonBlocking ? 1 : 0;
        ASSERT_EQ(ioctlsocket(pipe.m_hSocket, FIONBIO, &on), 0);
    };
    // The mode changes in both directions on one pipe object, so anything the pipe remembered
    // about the previous socket's mode would show in the next round.
    for (const bool nonBlocking : {false, true, false}) {
        SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
        // Closes the old socket without telling the pipe. In the first round the pipe holds none,
        // so there is nothing to close.
        if (pipe.IsOpen()) closesocket(pipe.m_hSocket);
        connectOwn(nonBlocking);
        BYTE buffer[16];
        DWORD n = 7;
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(pipe.Read(buffer, sizeof buffer, &n));
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_EQ(n, 0u);
        EXPECT_GE(waited, 30ms) << "an empty read waits for data";
        EXPECT_LT(waited, 500ms) << "an empty read ends";
        writeText(pipe, "hi\n");
        EXPECT_EQ(readSome(pipe, 4), "hi\r\n");
    }
    closesocket(pipe.m_hSocket);
    // The handle was closed directly, so the member is reset to keep the pipe from using or
    // closing a stale handle.
    pipe.m_hSocket = INVALID_SOCKET;
}

// The receive thread's wait: no bound of its own, ended by bytes, by the
// time-out asked for, or at once by CancelWait from another thread, also
// when the cancel came first; the socket it wakes on goes with the pipe.
TEST_F(SocketPipeTest, WaitsForBytesUntilTheTimeOutOrACancel) {
    kvo::sim::TcpEndpoint server(std::make_unique<kvo::sim::EchoModel>(), "127.0.6.100", 0);
    // Counted after the server is up but before the pipe exists, so the comparison at the end
    // covers the sockets the pipe opened.
    const std::size_t socketsBefore = kvo::net::openSocketCount();
    CSocketPipe pipe;
    pipe.SetAddress(L"127.0.6.100", server.port());
    ASSERT_TRUE(pipe.Open());

    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(pipe.WaitReadable(60), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 55ms) << "waits the time asked for";

    pipe.CancelWait();
    before = std::chrono::steady_clock::now();
    // With no time-out, only the remembered cancel can end this wait. It is used up by doing so:
    // the next unbounded wait is still running after 150 ms.
    EXPECT_EQ(pipe.WaitReadable(INFINITE), 0) << "a cancel before the wait ends it";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);

    // -2 differs from the 0 and 1 that the waits here return, so it shows that the wait has not
    // ended yet.
    std::atomic<int> result{-2};
    std::atomic<std::int64_t> endedNs{0};
    std::thread waiter([&] {
        result = pipe.WaitReadable(INFINITE);
        // Stamped on the waiting thread, so the time that join takes is not counted. The raw ticks
        // are turned back into a time point with the clock's own duration type below.
        endedNs = std::chrono::steady_clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(result.load(), -2) << "nothing ends an unbounded wait by itself";
    const auto cancelled = std::chrono::steady_clock::now();
    pipe.CancelWait();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    const std::chrono::steady_clock::time_point ended{std::chrono::steady_clock::duration(endedNs.load())};
    EXPECT_LT(ended - cancelled, 100ms) << "a cancel ends the wait at once";

    writeText(pipe, "hi\n");
    EXPECT_EQ(pipe.WaitReadable(INFINITE), 1);
    BYTE buffer[16];
    DWORD n = 0;
    before = std::chrono::steady_clock::now();
    ASSERT_TRUE(pipe.Read(buffer, sizeof buffer, &n));
    EXPECT_GT(n, 0u) << "after a wait that saw bytes, the read does not wait";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 40ms);

    pipe.Close();
    EXPECT_EQ(pipe.WaitReadable(INFINITE), 1) << "a closed pipe leaves its read to report it";
    EXPECT_EQ(kvo::net::openSocketCount(), socketsBefore);
}

TEST_F(SocketPipeTest, ARefusedConnectionFailsFastWithTheReadCode) {
    CSocketPipe pipe;
    pipe.SetAddress(L"127.0.0.42", 9);  // nothing listens there
    const auto before = std::chrono::steady_clock::now();
    DWORD error = 0;
    EXPECT_EQ(thrownCode([&] { pipe.Open(); }, &error), PIPE_ERROR_READ);
    // 10061 is WSAECONNREFUSED. The system's reason is kept beside the pipe's own code, which is
    // the read code here and not the open code.
    EXPECT_EQ(error, 10061u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "a refusal does not wait for the time-out";
    EXPECT_FALSE(pipe.IsOpen()) << "a failed connect leaves no socket";

    CSocketPipe unconfigured;
    // An address that cannot be used is a configuration error, told apart from a valid address
    // that refuses the connection.
    unconfigured.SetAddress(L"not an address", 1);
    EXPECT_EQ(thrownCode([&] { unconfigured.Open(); }), PIPE_ERROR_CONFIG);
}

TEST_F(SocketPipeTest, OpenCloseCyclesLeaveNoDescriptor) {
    kvo::sim::TcpEndpoint server(std::make_unique<kvo::sim::EchoModel>(), "127.0.0.43", 0);
    CSocketPipe pipe;
    pipe.SetAddress(L"127.0.0.43", server.port());
    // One open and close before the baseline lets descriptors that are created once, on first use,
    // count as already there.
    ASSERT_TRUE(pipe.Open());
    pipe.Close();
    const int before = settledFdCount();
    // Each round opens twice, so 25 rounds make 50 connections; losing one descriptor per open
    // would raise the count by 50.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(pipe.Open());
        ASSERT_TRUE(pipe.Open()) << "opening an open pipe reconnects";
        writeText(pipe, "x\n");
        EXPECT_EQ(readSome(pipe, 3), "x\r\n");
        pipe.Close();
    }
    EXPECT_EQ(settledFdCount(), before);
}

TEST(SerialPipe, TalksOverThePairWithItsLineSettings) {
    kvo::sim::SerialPairEndpoint peer(std::make_unique<kvo::sim::EchoModel>(), "sdkcomm-pipe");
    // Maps port 44 to the pair by name, so the name after "pair:" must match the one given to the
    // endpoint above.
    kvo::win::setSetting("KVO_COM44", "pair:sdkcomm-pipe");
    {
        // The inner scope destroys both pipes before the mapping of their port is removed.
        CSerialPipe pipe;
        pipe.SetLine(44, 38400, EVENPARITY, 7, TWOSTOPBITS);
        ASSERT_TRUE(pipe.Open());
        const kvo::serial::LineSettings line = peer.pair().lineSettings();
        EXPECT_EQ(line.baudRate, 38400u);
        EXPECT_EQ(line.byteSize, 7);
        EXPECT_EQ(line.parity, EVENPARITY);
        EXPECT_EQ(line.stopBits, TWOSTOPBITS);
        writeText(pipe, "ping\n");
        EXPECT_EQ(readSome(pipe, 6), "ping\r\n");

        CSerialPipe second;
        second.SetLine(44, 9600);
        // The first pipe still holds port 44 here; closing it earlier would take away the conflict
        // this line needs.
        EXPECT_EQ(thrownCode([&] { second.Open(); }), PIPE_ERROR_OPEN) << "ports open exclusively";
        pipe.Close();
        EXPECT_FALSE(pipe.IsOpen());
    }
    // Removes the setting so that later tests in the same process do not find port 44 mapped.
    kvo::win::setSetting("KVO_COM44", std::nullopt);
}

TEST(SerialPipe, AnUnmappedPortReportsTheOpenCode) {
    CSerialPipe pipe;
    // The port is set but this test maps it to nothing, so Open gets as far as the system and
    // reports its error. The pipe below never had SetLine called and fails with the configuration
    // code.
    pipe.SetLine(45, 9600);
    DWORD error = 0;
    EXPECT_EQ(thrownCode([&] { pipe.Open(); }, &error), PIPE_ERROR_OPEN);
    EXPECT_NE(error, 0u);
    CSerialPipe noPort;
    EXPECT_EQ(thrownCode([&] { noPort.Open(); }), PIPE_ERROR_CONFIG);
}

}  // namespace
