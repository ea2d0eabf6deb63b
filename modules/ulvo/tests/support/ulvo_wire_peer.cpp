/*
 * Lays out the identification and text records of the scripted instrument as zero-filled byte
 * vectors of fixed size; longer text is cut to its field, and text that fills the field has no
 * closing zero.
 */
#include "ulvo_wire_peer.h"

#include <algorithm>
#include <cstring>


namespace ulvo_wire {

Bytes UlvoIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                       BYTE month, BYTE day) {
    Bytes b(50, 0);
    std::memcpy(b.data(), name, std::min<size_t>(std::strlen(name), 16));
    std::memcpy(b.data() + 16, model, std::min<size_t>(std::strlen(model), 4));
    std::memcpy(b.data() + 20, serial, std::min<size_t>(std::strlen(serial), 16));
    // High byte first: year 2016 becomes 7 and 224.
    b[36] = static_cast<BYTE>(firmware >> 8);
    b[37] = static_cast<BYTE>(firmware);
    b[38] = static_cast<BYTE>(year >> 8);
    b[39] = static_cast<BYTE>(year);
    b[40] = month;
    b[41] = day;
    return b;
}

Bytes UlvoSpecPayload(const char* text) {
    Bytes b(20, 0);
    std::memcpy(b.data(), text, std::min<size_t>(std::strlen(text), 20));
    return b;
}

}  // namespace ulvo_wire
