// The runtime's send-and-wait against the floor of a bare loopback
// ping-pong of the same 12 bytes, with communication running (the receive
// thread reads and hands the reply over) and stopped (the caller reads its
// reply itself). Each iteration times one bare ping-pong and then one
// exchange, so both see the same load of a shared machine; figures taken
// minutes apart on a busy machine differed by 2x on their own. Counters:
// p50 and p99 of one exchange and of the floor in microseconds, and their
// ratios. The standalone floor benchmark stays for comparison with older runs.
// The last variant times the exchange of one device while seven other devices
// of the process take a frame every 5 ms each (the highest rates' frame count),
// the floor timed under the same traffic: one device's exchange must not wait
// on another's frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Format.h"
#include "Pipe.h"
#include "Protocol.h"
#include "kvo/sdk/device_link.h"
#include "loopback_peer.h"

namespace kvo::bench {
// In exchange_bench_wsa.cpp: Winsock started for the life of the process.
void startSockets();
}  // namespace kvo::bench

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFrame = 12;
const char* const kAddress = "127.0.0.61";

kvo::bench::LoopbackPeer& peer() {
    static kvo::bench::LoopbackPeer instance(kAddress, kFrame);
    return instance;
}
// The interleaved floor's own peer: a peer serves one client at a time.
kvo::bench::LoopbackPeer& floorPeer() {
    static kvo::bench::LoopbackPeer instance(kAddress, kFrame);
    return instance;
}

// One exchange's duration per iteration, in nanoseconds.
class Latencies {
public:
    void add(Clock::duration d) { m_Ns.push_back(std::chrono::duration<double, std::nano>(d).count()); }
    double percentile(double p) {
        if (m_Ns.empty()) return 0;
        const auto rank = static_cast<std::size_t>(p * static_cast<double>(m_Ns.size()));
        const std::size_t at = std::min(m_Ns.size() - 1, rank);
        std::nth_element(m_Ns.begin(), m_Ns.begin() + static_cast<std::ptrdiff_t>(at), m_Ns.end());
        return m_Ns[at];
    }

private:
    std::vector<double> m_Ns;
};

void BM_LoopbackPingPongFloor(benchmark::State& state) {
    kvo::bench::RawClient client(kAddress, peer().port());
    std::uint8_t request[kFrame] = "0123456789A", reply[kFrame];
    Latencies samples;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!client.pingPong(request, reply, kFrame)) state.SkipWithError("the peer went away");
        samples.add(Clock::now() - start);
    }
    state.counters["p50_us"] = samples.percentile(0.50) / 1000.0;
    state.counters["p99_us"] = samples.percentile(0.99) / 1000.0;
}
BENCHMARK(BM_LoopbackPingPongFloor)->MinTime(1.0);

// Fixed 12-byte frames; every frame answers the pending request.
class FixedFrames : public CPipeProtocol {
public:
    void CompleteFrame(BYTE*, int length, int, int* newLength) override { *newLength = length; }
    void StripChecksum(BYTE*, int length, int* outLength) override { *outLength = length; }
    bool FindFrame(int, int, BYTE**, int length, int* frameLength) override {
        if (length < static_cast<int>(kFrame)) return false;
        *frameLength = kFrame;
        return true;
    }
    bool IsReplyTo(const BYTE*, int, const BYTE*, int) override { return true; }
    bool IsStreamFrame(const BYTE*, int) override { return false; }
};

class BenchHost : public kvo::sdk::LinkHost {
public:
    BenchHost(std::string address, std::uint16_t port) : m_Address(std::move(address)), m_Port(port) {}
    CDevice* device() { return reinterpret_cast<CDevice*>(&m_Identity); }
    long devNo() const override { return 1; }
    AFX_MODULE_STATE* moduleState() const override { return nullptr; }
    std::unique_ptr<IPipe> createPipe(int index) override {
        if (index > 0) return nullptr;
        auto pipe = std::make_unique<CSocketPipe>();
        pipe->SetAddress(CString(m_Address.c_str()), m_Port);
        return pipe;
    }
    std::unique_ptr<IPipeProtocol> createPipeProtocol(int) override { return std::make_unique<FixedFrames>(); }
    CDeviceProtocol* deviceProtocol() override { return nullptr; }
    int pollPeriodMs() const override { return 200; }
    std::vector<kvo::sdk::PollTarget> pollTargets() override { return {}; }
    void reportDeviceError(int, long, const CString&) override { ++errors; }
    bool demoMode() const override { return false; }
    int errors = 0;

private:
    std::string m_Address;
    std::uint16_t m_Port;
    int m_Identity = 0;
};

// Communication started on `link`; false when it did not connect in 5 s.
bool connect(kvo::sdk::DeviceLink& link) {
    link.start(0);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    while (!link.isConnected() && Clock::now() < limit) std::this_thread::yield();
    return link.isConnected();
}

// Seven other devices, each with an instrument streaming to it.
class OtherDevices {
public:
    OtherDevices() {
        for (int i = 0; i < 7; ++i) {
            const std::string address = "127.0.0." + std::to_string(62 + i);
            m_Peers.push_back(std::make_unique<kvo::bench::LoopbackPeer>(address, kFrame, std::chrono::milliseconds(5)));
            m_Hosts.push_back(std::make_unique<BenchHost>(address, m_Peers.back()->port()));
            m_Links.push_back(std::make_unique<kvo::sdk::DeviceLink>(m_Hosts.back()->device(), *m_Hosts.back()));
            if (!connect(*m_Links.back())) m_Connected = false;
        }
    }
    ~OtherDevices() {
        for (auto& link : m_Links) link->disconnect();
    }
    bool connected() const { return m_Connected; }
    // Frames the seven took so far.
    double frames() const {
        double n = 0;
        for (const auto& link : m_Links) n += static_cast<double>(link->counters().unsolicited);
        return n;
    }

private:
    std::vector<std::unique_ptr<kvo::bench::LoopbackPeer>> m_Peers;
    std::vector<std::unique_ptr<BenchHost>> m_Hosts;
    std::vector<std::unique_ptr<kvo::sdk::DeviceLink>> m_Links;
    bool m_Connected = true;
};

void runExchanges(benchmark::State& state, bool communicationRunning, bool othersStreaming = false) {
    kvo::bench::startSockets();
    std::unique_ptr<OtherDevices> others;
    if (othersStreaming) {
        others = std::make_unique<OtherDevices>();
        if (!others->connected()) state.SkipWithError("another device did not connect");
    }
    BenchHost host(kAddress, peer().port());
    kvo::sdk::DeviceLink link(host.device(), host);
    if (communicationRunning) {
        if (!connect(link)) state.SkipWithError("the device did not connect");
    } else if (!link.openPipe()) {
        state.SkipWithError("the pipe did not open");
    }
    kvo::bench::RawClient client(kAddress, floorPeer().port());
    std::uint8_t bare[kFrame] = "0123456789A", echo[kFrame];
    CIndivisibleDeviceProtocol protocol(host.device());
    const BYTE request[kFrame] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'};
    Latencies samples, floor;
    const double othersBefore = others ? others->frames() : 0;
    const Clock::time_point began = Clock::now();
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!client.pingPong(bare, echo, kFrame)) state.SkipWithError("the floor's peer went away");
        floor.add(Clock::now() - start);
        start = Clock::now();
        CBaseFormat(&protocol).WriteBytes(request, kFrame);
        if (!protocol.SendAndWait(0, 1000, 0)) state.SkipWithError("no reply");
        samples.add(Clock::now() - start);
    }
    const double p50 = samples.percentile(0.50), p99 = samples.percentile(0.99);
    const double floorP50 = floor.percentile(0.50), floorP99 = floor.percentile(0.99);
    state.counters["p50_us"] = p50 / 1000.0;
    state.counters["p99_us"] = p99 / 1000.0;
    state.counters["floor_p50_us"] = floorP50 / 1000.0;
    state.counters["floor_p99_us"] = floorP99 / 1000.0;
    if (floorP50 > 0 && floorP99 > 0) {
        state.counters["ratio_p50"] = p50 / floorP50;
        state.counters["ratio_p99"] = p99 / floorP99;
    }
    // What the others took while the exchanges ran: their traffic was there.
    if (others)
        state.counters["other_frames_per_s"] =
            (others->frames() - othersBefore) / std::chrono::duration<double>(Clock::now() - began).count();
    link.disconnect();
}

void BM_SendAndWaitCommunicationRunning(benchmark::State& state) { runExchanges(state, true); }
BENCHMARK(BM_SendAndWaitCommunicationRunning)->MinTime(1.0);

void BM_SendAndWaitCommunicationStopped(benchmark::State& state) { runExchanges(state, false); }
BENCHMARK(BM_SendAndWaitCommunicationStopped)->MinTime(1.0);

void BM_SendAndWaitWhileSevenStream(benchmark::State& state) { runExchanges(state, true, true); }
BENCHMARK(BM_SendAndWaitWhileSevenStream)->MinTime(1.0);

}  // namespace
