// Bytes from an instrument are outside input. The runtime's line layer and
// the device link's frame routing split them into frames and hand one to the
// waiting request; the ANSI format then parses that reply. Whatever the bytes
// and however they are cut into reads, nothing may be read past what was
// received, and an accepted reply is a whole line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Format.h"
#include "Pipe.h"
#include "Protocol.h"
#include "kvo/sdk/device_link.h"

namespace {

// Hands out the input in reads whose sizes the input itself chooses, then
// closes, which ends a waiting request at once.
class FuzzPipe : public CPipe {
public:
    FuzzPipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Open() override {
        open_ = true;
        return true;
    }
    bool IsOpen() override { return open_; }
    void Close() override { open_ = false; }
    bool Write(const BYTE*, DWORD length, DWORD* written) override {
        if (written) *written = length;
        return true;
    }
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override {
        *read = 0;
        if (pos_ >= size_) {
            open_ = false;
            return true;
        }
        const std::size_t chunk = std::min<std::size_t>({std::size_t{1} + data_[pos_] % 97u, size_ - pos_, std::size_t{capacity}});
        std::memcpy(buffer, data_ + pos_, chunk);
        pos_ += chunk;
        *read = static_cast<DWORD>(chunk);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool open_ = false;
};

class FuzzHost : public kvo::sdk::LinkHost {
public:
    FuzzHost(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    long devNo() const override { return 1; }
    AFX_MODULE_STATE* moduleState() const override { return nullptr; }
    std::unique_ptr<IPipe> createPipe(int index) override {
        return index == 0 ? std::make_unique<FuzzPipe>(data_, size_) : nullptr;
    }
    std::unique_ptr<IPipeProtocol> createPipeProtocol(int) override { return nullptr; }  // the line layer
    CDeviceProtocol* deviceProtocol() override { return nullptr; }
    int pollPeriodMs() const override { return 200; }
    std::vector<kvo::sdk::PollTarget> pollTargets() override { return {}; }
    void reportDeviceError(int, long, const CString&) override {}
    bool demoMode() const override { return false; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int identity;
    CDevice* device = reinterpret_cast<CDevice*>(&identity);
    FuzzHost host(data, size);
    kvo::sdk::DeviceLink link(device, host);
    if (!link.openPipe()) return 0;
    for (int i = 0; i < 4; ++i) {
        CIndivisibleDeviceProtocol protocol(device);
        CANSIFormat(&protocol).WriteText(L"#ECr\n");
        if (!protocol.SendAndWait(0, 1000, 0)) break;
        int length = 0;
        const BYTE* reply = protocol.GetReply(&length);
        if (!reply || length < 1 || reply[length - 1] != '\n') __builtin_trap();
        CANSIFormat f(&protocol);
        long value = 0;
        CString text;
        f.ReplyStartsWith(L"EC");
        f.ReadInteger(value, 16, 4);
        f.ReadInteger(value, 10);
        f.ReadString(text, 3);
        f.ReadString(text);
        f.GetReply(text);
        if (f.GetReadPos() < 0 || f.GetReadPos() > length) __builtin_trap();
    }
    link.disconnect();
    return 0;
}
