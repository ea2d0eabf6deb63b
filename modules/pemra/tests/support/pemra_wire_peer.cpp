#include "pemra_wire_peer.h"

#include <algorithm>
#include <cstring>


namespace pemra_wire {

std::vector<WORD> PemraPeer::CommandCodes() const {
    std::vector<WORD> codes;
    for (const PemraSeenRequest& r : seen)
        if (r.code != 0x0100) codes.push_back(r.code);
    return codes;
}

void PemraPeer::Acknowledge(std::initializer_list<WORD> codes) {
    for (WORD code : codes) replies[code] = {};
}

Bytes PemraStatusPayload(BYTE state, BYTE digOut) {
    Bytes b(48, 0);
    b[0] = state;
    b[21] = digOut;
    return b;
}

Bytes PemraIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                        BYTE month, BYTE day) {
    Bytes b(50, 0);
    std::memcpy(b.data(), name, std::min<size_t>(std::strlen(name), 16));
    std::memcpy(b.data() + 16, model, std::min<size_t>(std::strlen(model), 4));
    std::memcpy(b.data() + 20, serial, std::min<size_t>(std::strlen(serial), 16));
    b[36] = static_cast<BYTE>(firmware >> 8);
    b[37] = static_cast<BYTE>(firmware);
    b[38] = static_cast<BYTE>(year >> 8);
    b[39] = static_cast<BYTE>(year);
    b[40] = month;
    b[41] = day;
    return b;
}

Bytes PemraSpecPayload(const char* text) {
    Bytes b(20, 0);
    std::memcpy(b.data(), text, std::min<size_t>(std::strlen(text), 20));
    return b;
}

Bytes PemraRackHeader(BYTE kind, BYTE defined, const char* name) {
    Bytes b(40, 0);
    b[2] = kind;
    b[3] = defined;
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
