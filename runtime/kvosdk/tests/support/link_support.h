// Shared pieces of the communication tests: three frame layers as modules
// would write them (a little-endian binary frame with magic bytes, length and
// CRC; a sync-word frame with a sequence number; text lines), a simulator
// model for each, a device host for DeviceLink, the simulator's two links
// (loopback TCP and the in-process serial pair) and recording protocols.
#pragma once

#include "sockets_started.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pipe.h"
#include "Protocol.h"
#include "State.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sim/endpoint.h"
#include "kvo/sim/model.h"

namespace kvo::sdktest {

using namespace std::chrono_literals;

// CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial all ones, no reflection, no
// final XOR), the checksum of both binary layers.
std::uint32_t crc32Mpeg2(const std::uint8_t* data, std::size_t length);

// Winsock started for the life of the object (sockets fail before).
using SocketsStarted = kvo::test::SocketsStarted;

// Number of open descriptors of the process.
int openFdCount();
// The count once it stayed the same for 100 ms (at most 2 s).
int settledFdCount();
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms);

// One frame layer and its instrument.
class Layer {
public:
    virtual ~Layer() = default;
    virtual std::string name() const = 0;
    virtual std::unique_ptr<IPipeProtocol> pipeProtocol() const = 0;
    virtual std::unique_ptr<kvo::sim::Model> model() const = 0;
    // A request the instrument answers by echoing `tag` (at most 64 bytes,
    // letters and digits).
    virtual void compose(CProtocolCommand& protocol, const std::string& tag) const = 0;
    // The tag of the accepted reply; empty when there is none or it does
    // not parse.
    virtual std::string replyTag(CProtocolCommand& protocol) const = 0;
    // A request after which the instrument pushes frames of its own every
    // 10 ms, and one that stops them.
    virtual void composeStreamStart(CProtocolCommand& protocol) const = 0;
    virtual void composeStreamStop(CProtocolCommand& protocol) const = 0;
    // Whether a received (unsolicited) frame is one of those pushes.
    virtual bool isPush(const CParseBuffer& frame) const = 0;
    // A request the instrument never answers.
    virtual void composeUnanswered(CProtocolCommand& protocol) const = 0;
};

std::shared_ptr<const Layer> littleEndianLayer();
std::shared_ptr<const Layer> syncWordLayer();
std::shared_ptr<const Layer> textLineLayer();

// The simulator on one of its links, and the pipes that reach it.
class Peer {
public:
    enum class Kind { Tcp, SerialPair };
    // `slot` makes the address unique per test: 127.0.0.<slot> for TCP,
    // COM<slot> and the pair name for the serial pair.
    Peer(Kind kind, std::shared_ptr<const Layer> layer, int slot);
    ~Peer();
    std::unique_ptr<IPipe> makePipe() const;
    // Takes the instrument away (the server or the pair goes) and brings it
    // back at the same address.
    void kill();
    void restart();
    kvo::sim::Endpoint& endpoint() { return *endpoint_; }
    Kind kind() const { return kind_; }
    // "127.0.0.<slot>:<port>" of the TCP server.
    std::string address() const;

private:
    void launch();

    Kind kind_;
    std::shared_ptr<const Layer> layer_;
    int slot_;
    std::uint16_t port_ = 0;
    std::unique_ptr<kvo::sim::Endpoint> endpoint_;
};

std::string peerKindName(Peer::Kind kind);

// The device's own protocol: records every frame that answered nothing
// (through the ParseStream default path) with the thread it came on.
class RecordingProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit RecordingProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}
    bool ParseStream(int pipeIndex) override;
    bool OpenStream(int argument) override;
    bool CloseStream(int argument) override;

    std::shared_ptr<const Layer> layer;
    bool streamOnOpen = false;
    std::atomic<int> pushes{0};
    std::atomic<int> others{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::vector<std::thread::id> threads() const;

private:
    mutable std::mutex lock_;
    std::vector<std::thread::id> threads_;
};

// A subdevice protocol for the polling tests: every operation but the poll
// succeeds without a word to the instrument.
class PollOnlyProtocol : public ISubDeviceProtocol {
public:
    bool RefreshIdentification(bool) override { return true; }
    bool PrepareRun(bool, CBasePoolMethod*) override { return true; }
    bool QueryReady(bool) override { return true; }
    bool ReadMethodFromInstrument(bool, CBasePoolMethod*) override { return true; }
    bool WriteMethodToInstrument(bool, CBasePoolMethod*) override { return true; }
    bool SpareRequest1(int) override { return true; }
    bool SpareRequest2(int) override { return true; }
};

// A subdevice protocol whose status poll runs one exchange through a
// temporary protocol over the device, as module polls do.
class PollingProtocol : public PollOnlyProtocol {
public:
    PollingProtocol(CDevice* device, std::shared_ptr<const Layer> layer) : device_(device), layer_(std::move(layer)) {}
    long PollStatus(bool master, int) override;

    std::atomic<int> polls{0};
    std::atomic<int> matched{0};
    std::atomic<int> failed{0};
    std::atomic<bool> exchange{true};
    // Runs on the polling thread after each poll (tests post notices here).
    std::function<void()> afterPoll;
    std::atomic<std::thread::id> thread{};

private:
    CDevice* device_;
    std::shared_ptr<const Layer> layer_;
};

// The device side of a link for tests: the device protocol, one pipe from a
// factory, one subdevice polled as master.
class FakeHost : public kvo::sdk::LinkHost {
public:
    explicit FakeHost(std::shared_ptr<const Layer> layer);
    ~FakeHost() override;

    // A stand-in device identity: the protocols carry it and the link is
    // registered under it; nothing dereferences it.
    CDevice* device() { return reinterpret_cast<CDevice*>(&identity_); }

    long devNo() const override { return 1; }
    AFX_MODULE_STATE* moduleState() const override { return nullptr; }
    std::unique_ptr<IPipe> createPipe(int index) override;
    std::unique_ptr<IPipeProtocol> createPipeProtocol(int index) override;
    CDeviceProtocol* deviceProtocol() override { return protocol.get(); }
    int pollPeriodMs() const override { return period; }
    std::vector<kvo::sdk::PollTarget> pollTargets() override;
    void reportDeviceError(int severity, long code, const CString& text) override;
    bool demoMode() const override { return demo.load(); }

    struct Error {
        int severity;
        long code;
        std::wstring text;
    };
    std::vector<Error> errors() const;

    std::function<std::unique_ptr<IPipe>()> pipeFactory;
    std::shared_ptr<const Layer> layer;
    // Declared before the protocols that carry its address.
    int identity_ = 0;
    std::unique_ptr<RecordingProtocol> protocol;
    std::unique_ptr<PollingProtocol> poller;
    int period = 50;
    std::atomic<bool> demo{false};
    // The polled channel's state, when a test watches it.
    IState* state = nullptr;

private:
    mutable std::mutex lock_;
    std::vector<Error> errors_;
};

// One exchange of `tag` through a temporary protocol over the device.
bool exchangeTag(CDevice* device, const Layer& layer, const std::string& tag, DWORD timeoutMs = 1000,
                 int flags = 0);

}  // namespace kvo::sdktest
