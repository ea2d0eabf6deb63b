// Serial ports for the station, simulators and tests.
//
// SerialPair is an in-process null-modem cable with modem lines: the host
// end is a COM port (setting KVO_COM<n> = "pair:<name>"), the far end is
// this object, which a simulator or a test drives. Pseudo-terminals cannot
// carry modem lines, hence the pair.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/serial/comm.h"

namespace kvo::serial {

// Line settings the host last applied with SetCommState.
struct LineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = NOPARITY;
    std::uint8_t stopBits = ONESTOPBIT;
};

namespace detail {
struct PairChannel;
}

class KVO_API SerialPair {
public:
    // Registers the pair under `name`; throws std::invalid_argument when a
    // live pair has that name already.
    explicit SerialPair(std::string name);
    // Unregisters the name. A host handle still open fails its reads and
    // writes with ERROR_DEVICE_NOT_CONNECTED from then on.
    ~SerialPair();
    SerialPair(const SerialPair&) = delete;
    SerialPair& operator=(const SerialPair&) = delete;

    const std::string& name() const { return name_; }

    // Bytes to the host; never blocks. Wakes a host read.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);
    // Bytes the host wrote: waits up to `timeout` for at least one, then
    // answers what is there (at most `max`); empty on time-out.
    std::vector<std::uint8_t> read(std::size_t max, std::chrono::milliseconds timeout);
    // Waits until `count` bytes from the host are there (or the time-out)
    // and answers up to that many.
    std::vector<std::uint8_t> readExactly(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t available() const;

    // Modem inputs of the host (CTS, DSR, RING, RLSD/DCD).
    void setCts(bool on);
    void setDsr(bool on);
    void setRing(bool on);
    void setDcd(bool on);
    // Modem outputs of the host.
    bool dtr() const;
    bool rts() const;
    bool breakOn() const;

    bool hostOpen() const;
    LineSettings lineSettings() const;

    // The channel of a live pair (used by the port layer).
    static std::shared_ptr<detail::PairChannel> find(const std::string& name);

private:
    std::string name_;
    std::shared_ptr<detail::PairChannel> channel_;
};

}  // namespace kvo::serial
