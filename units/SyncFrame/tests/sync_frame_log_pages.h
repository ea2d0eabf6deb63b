// Log pages as an instrument on the sync-word wire answers them, for the log
// tests of the modules that read them: an error-log page (28-byte records)
// and an event-log page (128-byte records), each a head of the first index
// and the announced count, then the records it really carries. Built by hand,
// apart from the module's frame layer and decoders; pure, any thread.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sync_frame_reference.h"

namespace sync_frame_ref {

// Big-endian fields of a page, written by hand.
inline void PutPageWord(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}
inline void PutPageDWord(Bytes& b, std::size_t at, unsigned v) {
    PutPageWord(b, at, v >> 16);
    PutPageWord(b, at + 2, v & 0xFFFF);
}

// A page from `first` announcing `count` records and carrying `records` of
// them; record i has the code first + i and the operating time first + i
// hours, everything else 0.
inline Bytes ErrorLogPage(unsigned first, unsigned count, unsigned records) {
    Bytes b(4 + 28 * records, 0);
    PutPageWord(b, 0, first);
    PutPageWord(b, 2, count);
    for (unsigned i = 0; i < records; ++i) {
        PutPageWord(b, 4 + 28 * i, first + i);
        PutPageDWord(b, 4 + 28 * i + 4, 3600 * (first + i));
    }
    return b;
}

// A page from `first` announcing `count` records and carrying one per text:
// record i has the index first + i, operation 2, a time that falls with the
// index (the newest first) and the text, unterminated when it fills the
// record.
inline Bytes EventLogPage(unsigned first, unsigned count, const std::vector<std::string>& texts) {
    Bytes b(4 + 128 * texts.size(), 0);
    PutPageWord(b, 0, first);
    PutPageWord(b, 2, count);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t at = 4 + 128 * i;
        PutPageWord(b, at, static_cast<unsigned>(first + i));
        PutPageWord(b, at + 2, 2);
        PutPageDWord(b, at + 4, static_cast<unsigned>(3600 * (1000 - first - i)));
        std::copy(texts[i].begin(), texts[i].begin() + std::min<std::size_t>(texts[i].size(), 120),
                  b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    }
    return b;
}

}  // namespace sync_frame_ref
