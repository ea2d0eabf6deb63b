/*
 * Turns plain test values into the byte payloads a scripted collector replies with, multi-byte
 * fields high byte first, and fills or filters the peer's reply and request tables.
 */
#include "pemra_wire_peer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>


namespace pemra_wire {

std::vector<WORD> PemraPeer::CommandCodes() const {
    std::vector<WORD> codes;
    for (const PemraSeenRequest& r : seen)
        if (r.code != 0x0100) codes.push_back(r.code);
    return codes;
}

void PemraPeer::Acknowledge(std::initializer_list<WORD> codes) {
    // An empty payload still makes an entry; a code without one is refused.
    for (WORD code : codes) replies[code] = {};
}

Bytes PemraFloats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        // High byte first: 1.5f has the bits 0x3FC00000 and leaves as 3F C0 00 00.
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<BYTE>(bits >> shift));
    }
    return b;
}

Bytes PemraStatusPayload(BYTE state, BYTE digOut) {
    Bytes b(48, 0);
    b[0] = state;
    b[21] = digOut;
    return b;
}


Bytes PemraRackHeader(BYTE kind, BYTE defined, const char* name) {
    Bytes b(40, 0);
    b[2] = kind;
    b[3] = defined;
    // At most 11 characters are copied, so the name field at 28 to 39 keeps a terminating zero.
    std::memcpy(b.data() + 28, name, std::min<size_t>(std::strlen(name), 11));
    return b;
}

Bytes PemraGridRack(const char* name, BYTE columns, BYTE rows, WORD volume, WORD height, BYTE defined) {
    Bytes b = PemraRackHeader(0, defined, name);
    b.resize(56, 0);
    b[48] = columns;
    b[49] = rows;
    b[50] = static_cast<BYTE>(volume >> 8);
    b[51] = static_cast<BYTE>(volume);
    b[52] = static_cast<BYTE>(height >> 8);
    b[53] = static_cast<BYTE>(height);
    return b;
}

}  // namespace pemra_wire
