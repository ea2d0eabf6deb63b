// The TCP pipe against the simulator's loopback server (its own addresses
// 127.0.0.121..124): connecting, exchanging bytes, the failure reports and
// descriptor cycles; and its texts and port list.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "KeyNode.h"
#include "SDKException.h"
#include "TCPPipe2.h"
#include "kvo/base/assert.h"
#include "kvo/sim/echo_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "tcp_test_peers.h"

namespace {

using namespace std::chrono_literals;
using kvo::tcppipetest::settledFdCount;
using kvo::tcppipetest::SilentListener;
using Clock = std::chrono::steady_clock;

// Holds copies of what the exception carried, because the exception object is deleted before the
// test looks at the result.
struct Failure {
    LONG code = 0;
    DWORD systemError = 0;
    CString text;
    CString source;
};

// What the pipe reported while running `fn` (code 0: nothing).
template <class F>
Failure reported(F fn) {
    // Stays at its defaults when `fn` returns normally, so a call that merely returns false also
    // reads as code 0. Exceptions of other types pass through to the test framework.
    Failure f;
    try {
        fn();
    } catch (CSDKException* e) {
        f.code = e->GetCode();
        f.systemError = e->GetSystemError();
        f.text = e->GetInfo().m_strText;
        f.source = e->GetInfo().m_strSource;
        // The exception is thrown as a pointer, so the handler has to release it, and only after
        // the fields above have been copied.
        e->Delete();
    }
    return f;
}

CTCPPipeConfig configFor(BYTE a, BYTE b, BYTE c, BYTE d, long port) {
    CTCPPipeConfig config;
    config.SetAddress(a, b, c, d, port);
    return config;
}

// Collects bytes until `want` have arrived or one second has passed, since a successful Read may
// deliver only part of the answer. The result can be shorter after the time limit, or longer than
// `want` because whole reads are appended; the caller's comparison shows either.
std::string readSome(IPipe& pipe, std::size_t want) {
    std::string got;
    const auto end = Clock::now() + 1s;
    while (got.size() < want && Clock::now() < end) {
        BYTE buffer[64];
        DWORD n = 0;
        EXPECT_TRUE(pipe.Read(buffer, sizeof buffer, &n));
        got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
}

// ASSERT_TRUE leaves only this function when it fails, so the calling test goes on after a failed
// write.
void writeText(IPipe& pipe, const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(pipe.Write(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), &written));
    EXPECT_EQ(written, text.size());
}

// Starts the sockets before each test body and stops them after it. The TCPPipe2Texts tests do
// without it because they never open a connection.
class TCPPipe2Test : public ::testing::Test {
protected:
    kvo::tcppipetest::SocketsStarted sockets;
};

TEST(TCPPipe2Texts, AddressAndDescriptionFollowTheConfiguration) {
    struct Row {
        BYTE a, b, c, d;
        long port;
        const wchar_t* address;
    } rows[] = {
        {10, 0, 0, 5, 10001, L"10.0.0.5:10001"},
        {192, 168, 1, 10, 10001, L"192.168.1.10:10001"},
        {255, 255, 255, 255, 65535, L"255.255.255.255:65535"},
        {0, 0, 0, 0, 0, L"0.0.0.0:0"},
    };
    for (const Row& r : rows) {
        CTCPPipe2 pipe;
        CTCPPipeConfig config = configFor(r.a, r.b, r.c, r.d, r.port);
        ASSERT_TRUE(pipe.SetConfig(&config));
        CString text;
        EXPECT_EQ(CString(pipe.GetAddressText(text)), CString(r.address));
        EXPECT_EQ(CString(pipe.GetDescription(text)), CString(L"TCP_IP ") + r.address);
        EXPECT_EQ(pipe.GetTCPConfig(), pipe.GetConfig()) << "the pipe keeps a copy of its own";
        EXPECT_NE(pipe.GetConfig(), static_cast<CPipeConfig*>(&config));
    }
    CTCPPipe2 pipe;
    EXPECT_EQ(pipe.GetTypeName(), CString(L"TCP_IP"));
    EXPECT_EQ(pipe.GetType(), PIPE_TYPE_TCP);
    // In milliseconds, like the value given to SetConnectTimeout further down.
    EXPECT_EQ(pipe.GetConnectTimeout(), 5000u);
}

TEST(TCPPipe2Texts, OtherConfigurationKindsAreRefused) {
    CTCPPipe2 pipe;
    CTCPPipeConfig tcp = configFor(10, 1, 2, 3, 502);
    ASSERT_TRUE(pipe.SetConfig(&tcp));
    // A configuration of another kind that is still a valid object, so the refusal has to come
    // from its type and not from a null pointer.
    struct SerialConfig : CBaseSerialPipeConfig {
        LPCTSTR GetClassName() const override { return L"SerialConfig"; }
    } serial;
    EXPECT_FALSE(pipe.SetConfig(&serial));
    EXPECT_FALSE(pipe.SetConfig(nullptr));
    CString text;
    EXPECT_EQ(CString(pipe.GetAddressText(text)), CString(L"10.1.2.3:502")) << "the TCP settings stay";
}

// TCP has no addresses to enumerate: the call answers false and leaves the list empty.
// WritePortList still creates Ports/TCP_IP, without children, so that the kind itself is named.
TEST(TCPPipe2Texts, PortListNamesTheKindAndNoAddresses) {
    CTCPPipe2 pipe;
    CTCPPipeConfig config = configFor(10, 1, 2, 3, 502);
    pipe.SetConfig(&config);
    CPipeList list;
    EXPECT_FALSE(pipe.EnumerateAddresses(list));
    EXPECT_EQ(list.GetCount(), 0);

    CKeyNode root(L"cfg");
    EXPECT_TRUE(pipe.WritePortList(&root));
    CKeyNode* ports = root.FindChild(L"Ports");
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(ports->FindChild(L"TCP_IP"), nullptr);
    EXPECT_EQ(ports->FindChild(L"TCP_IP")->GetChildCount(), 0);

    // Has to exist before the null call, so that the assertion is recorded here and can be
    // examined.
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(pipe.WritePortList(nullptr));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].source, L"ctcppipe2");
    // Source, line and expression are compared as fixed values, so a change in what the pipe
    // reports for any of them fails this test.
    EXPECT_EQ(asserts.reports()[0].line, 159);
    EXPECT_EQ(asserts.reports()[0].expression, L"pNode");
}

TEST_F(TCPPipe2Test, ConnectsAndExchangesBytes) {
    // Port 0 lets the system pick a free port; the pipe's configuration then takes the real number
    // from server.port().
    kvo::sim::TcpEndpoint server(std::make_unique<kvo::sim::EchoModel>(), "127.0.0.121", 0);
    CTCPPipe2 pipe;
    CTCPPipeConfig config = configFor(127, 0, 0, 121, server.port());
    ASSERT_TRUE(pipe.SetConfig(&config));
    std::vector<std::wstring> trace;
    pipe.SetTraceSink([&](const std::wstring& line) { trace.push_back(line); });

    ASSERT_TRUE(pipe.Open());
    EXPECT_TRUE(pipe.IsOpen());
    ASSERT_FALSE(trace.empty());
    // Only the last line is compared, as opening may trace other lines before it.
    EXPECT_EQ(trace.back(), L"Opened TCP_IP 127.0.0.121:" + std::to_wstring(server.port()));
    writeText(pipe, "hello\n");
    // The echo model answers the line end "\n" with "\r\n", so six bytes sent come back as seven.
    EXPECT_EQ(readSome(pipe, 7), "hello\r\n");

    // Opening an open pipe starts a new connection.
    ASSERT_TRUE(pipe.Open());
    EXPECT_TRUE(pipe.IsOpen());
    writeText(pipe, "again\n");
    EXPECT_EQ(readSome(pipe, 7), "again\r\n");
    pipe.Close();
    EXPECT_FALSE(pipe.IsOpen());
}

TEST_F(TCPPipe2Test, ARefusedConnectionIsReportedAndLeavesNoSocket) {
    CTCPPipe2 pipe;
    CTCPPipeConfig config = configFor(127, 0, 0, 122, 9);  // nothing listens there
    pipe.SetConfig(&config);
    const auto before = Clock::now();
    // Open reports a failed connection by throwing, so its return value is not needed here.
    const Failure f = reported([&] { pipe.Open(); });
    EXPECT_EQ(f.code, PIPE_ERROR_READ);
    EXPECT_EQ(f.systemError, 10061u);
    EXPECT_EQ(f.source, CString(L"TCP_IP 127.0.0.122:9"));
    EXPECT_NE(f.text.Find(L"127.0.0.122:9"), -1) << CStringA(f.text).GetString();
    // The default connect time-out is 5 seconds; staying below 2 shows that a refusal is reported
    // at once and not after the wait.
    EXPECT_LT(Clock::now() - before, 2s);
    EXPECT_FALSE(pipe.IsOpen());
}

TEST_F(TCPPipe2Test, AnUnansweredConnectionEndsWithTheTimeOut) {
    SilentListener silent("127.0.0.123");
    CTCPPipe2 pipe;
    CTCPPipeConfig config = configFor(127, 0, 0, 123, silent.port());
    pipe.SetConfig(&config);
    // Shorter than the default to keep the test quick, yet long enough to measure: the lower bound
    // below proves that Open really waited, the upper one that it used this value.
    pipe.SetConnectTimeout(400);
    const auto before = Clock::now();
    const Failure f = reported([&] { pipe.Open(); });
    const auto took = Clock::now() - before;
    EXPECT_EQ(f.code, PIPE_ERROR_READ);
    // The pipe's own code is the same as for a refused connection; the system error is what tells
    // the two apart.
    EXPECT_EQ(f.systemError, 10035u);
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 2s);
    EXPECT_FALSE(pipe.IsOpen());
}

// SetAddress takes the port as a long, so 70000 is stored and only Open rejects it. Cut to 16 bits
// it would become 4464 and reach for a wrong but valid port. The system error stays 0.
TEST_F(TCPPipe2Test, APortNoSocketCanHaveIsAConfigurationFault) {
    CTCPPipe2 pipe;
    CTCPPipeConfig config = configFor(127, 0, 0, 122, 70000);
    pipe.SetConfig(&config);
    const Failure f = reported([&] { pipe.Open(); });
    EXPECT_EQ(f.code, PIPE_ERROR_CONFIG);
    EXPECT_EQ(f.systemError, 0u);
    EXPECT_FALSE(pipe.IsOpen());
}

TEST_F(TCPPipe2Test, ConnectCyclesAndFailuresLeaveNoDescriptor) {
    kvo::sim::TcpEndpoint server(std::make_unique<kvo::sim::EchoModel>(), "127.0.0.124", 0);
    CTCPPipe2 pipe;
    CTCPPipeConfig good = configFor(127, 0, 0, 124, server.port());
    CTCPPipeConfig refused = configFor(127, 0, 0, 124, 9);
    pipe.SetConfig(&good);
    // One full cycle comes before the count, so that descriptors opened once on first use are not
    // taken for a leak.
    ASSERT_TRUE(pipe.Open());
    pipe.Close();
    // The server runs in this process and its descriptors are counted too, so the count is taken
    // only after its side of the connection has settled.
    const int before = settledFdCount();
    for (int i = 0; i < 20; ++i) {
        pipe.SetConfig(&good);
        ASSERT_TRUE(pipe.Open());
        writeText(pipe, "x\n");
        EXPECT_EQ(readSome(pipe, 3), "x\r\n");
        // The pipe is still open with the good address here; the refused attempt must give up that
        // connection as well as its own socket. A descriptor lost in each round would raise the
        // final count by 20.
        pipe.SetConfig(&refused);
        EXPECT_EQ(reported([&] { pipe.Open(); }).code, PIPE_ERROR_READ) << "the open socket is closed first";
        EXPECT_FALSE(pipe.IsOpen());
    }
    EXPECT_EQ(settledFdCount(), before);
}

}  // namespace
