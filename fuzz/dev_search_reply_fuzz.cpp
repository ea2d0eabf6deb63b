// Discovery replies come from anyone on the network. Whatever arrives, the
// reply check reads nothing past the bytes received (the copy below has
// exactly their size), and a reply it accepts really is a whole, intact
// frame of the family with every text inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Crc32.h"
#include "DevSearch.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> datagram(data, data + size);
    static CCrc32 crc(1);
    CDevSearch record;
    const bool accepted = record.ReadReply(datagram.data(), static_cast<int>(datagram.size()), "DALVE5", crc,
                                           L"127.0.0.1");
    if (!accepted) {
        if (record.m_nFound != 0 || !record.m_strName.IsEmpty()) fail();
        return 0;
    }
    const std::size_t length = datagram[4] | datagram[5] << 8;
    const std::size_t framed = CDevSearch::kHeaderSize + length;
    if (length < CDevSearch::kMinPayload || framed + CDevSearch::kCrcSize > size ||
        framed + CDevSearch::kCrcSize > CDevSearch::kReplyBufferSize)
        fail();
    if (record.m_nFound != 1 || record.m_strMac.GetLength() != 17) fail();
    // Fixed fields: 16 characters and "-" and 4 at most.
    if (record.m_strType.GetLength() > 21 || record.m_strName.GetLength() > 21) fail();
    // The serial number ends inside the payload; one that fills it is cut there.
    if (static_cast<std::size_t>(record.m_strSerial.GetLength()) > length - 132) fail();
    return 0;
}
