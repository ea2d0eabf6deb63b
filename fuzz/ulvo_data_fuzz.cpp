// What the Ulvo detector sends besides its status: the data blocks the poll
// fetches, with the accounting of their sequence numbers; the scan status
// and scan blocks; the method items; the service, board and Ethernet records
// and the log chunks of the information report.
//
// Input: a first byte choosing the reader (its value modulo 5), then:
// - 0, a run of data blocks: the method's rate (a float), then blocks, each
//   the milliseconds since the one before (2 bytes), a flag byte (bit 0:
//   the reply's format bytes come from the input, else the right ones), the
//   first point's number (2 bytes), the count (1 byte) and as many points as
//   the rest holds. Each block goes through the detector's data read as the
//   poll calls it, over a scripted instrument and a clock of the input's.
// - 1, the scan status reply (12 bytes), the start index (2 bytes) and the
//   channel capacity (1 byte), then a scan data reply.
// - 2, the firmware (1 byte: 100 + it), then the method items' replies in
//   turn, the remaining bytes to the status reply of the parameters.
// - 3, a code choosing the service block, board or Ethernet record (1 byte),
//   then its reply.
// - 4, the first record's index (2 bytes), then an error-log and an
//   event-log chunk reply.
//
// A data block is read exactly when its format bytes are right and it holds
// the points it announces (at most 200); the station then gets its points
// after any gap the numbers tell, gaps as NaN and never more than a 16-bit
// jump and the clock's cap can hold, and the block's own points as measured,
// in the order sent, each as a decoding of its four bytes apart from the
// module's gives it (milli-units with the float's digits, infinities as the
// overflow value). A scan block is taken with its channels within what the
// caller has room for, every channel as long as the wavelengths, those
// finite; a method item read and written back reads the same; a log chunk
// appends at most what was asked and what the reply holds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "ErrorLogList.h"
#include "EventLogList.h"
#include "InfoItemList.h"
#include "StreamClock.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoDeviceInfoReport.h"
#include "UlvoScanData.h"
#include "UlvoStatus.h"
#include "Ulvo_DetectorProtocol.h"
#include "byte_reader.h"
#include "keytree_input.h"
#include "ulvo_detector_support.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

WORD word16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

using Reader = kvo::fuzz::ByteReader;

double g_nowMs = 0.0;

// Everything the station can read of the detector's data now.
std::vector<double> drain(CUlvo_Detector& detector) {
    // Taken as the station takes it, a buffer at a time, until none is left:
    // a long silence at a high rate owes more places than one buffer holds.
    std::vector<double> out, buffer(0x10000 + STREAM_CLOCK_DEFAULT_MAX_GAP_PLACES + 2 * ULVO_DATA_POINTS);
    for (;;) {
        long count = static_cast<long>(buffer.size());
        if (!detector.GetData(buffer.data(), count) || count <= 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
    }
}
double fuzzNow() { return g_nowMs; }

// The digits after the first of the shortest scientific text of `raw` that
// reads back to it, as the C library formats and reads it.
int shortestDigits(float raw) {
    char text[64];
    for (int digits = 0; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits, static_cast<double>(raw));
        if (std::strtof(text, nullptr) == raw) return digits;
    }
    return 8;
}

// Whether `value` is the point `raw` as the station should get it, decoded
// apart from the module: infinities as the overflow value of their sign, a
// finite float in milli-units with the digits of its shortest text (the
// plain product only where such a text would not read back to it).
bool isPointValue(double value, float raw) {
    if (std::isinf(raw)) return value == (raw > 0 ? ULVO_OVERFLOW_VALUE : -ULVO_OVERFLOW_VALUE);
    const int digits = shortestDigits(raw);
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits, static_cast<double>(raw));
    char* const e = std::strchr(text, 'e');
    if (!e) fail();
    const long exponent = std::strtol(e + 1, nullptr, 10);
    std::snprintf(e + 1, static_cast<std::size_t>(text + sizeof text - (e + 1)), "%ld", exponent + 3);
    const double milli = std::strtod(text, nullptr);
    if (!std::isfinite(milli) || static_cast<float>(milli / 1000.0) != raw)
        return value == static_cast<double>(raw) * 1000.0;
    // As many digits as the shortest text, reading back to the float (of two
    // such texts either is the float's).
    std::snprintf(text, sizeof text, "%.*e", digits, value);
    return std::strtod(text, nullptr) == value && static_cast<float>(value / 1000.0) == raw;
}

// A point's float as the instrument sends it: four bytes, high byte first.
float pointAt(const BYTE* p) {
    const std::uint32_t bits = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void checkDataBlocks(Reader in) {
    using namespace ulvo_detector_test;
    if (in.left() < 4) return;
    UlvoDetectorModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    module.Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, {});
    CUlvo_Detector& detector = *module.Detector();
    DWORD rateBits = static_cast<DWORD>(in.word()) << 16;
    rateBits |= in.word();
    float rate;
    std::memcpy(&rate, &rateBits, sizeof rate);
    detector.GetCommonMethod()->m_dRate = rate;
    detector.m_pNowMs = fuzzNow;
    g_nowMs = 1000.0;
    int blocks = 0;
    std::size_t delivered = 0, measured = 0, gapPlaces = 0;
    // The measured points of the blocks read, in the order sent (one the
    // instrument could not measure is a gap place like any other), and the
    // next that the station may still get.
    std::vector<float> sent;
    std::size_t next = 0;
    while (in.left() >= 6 && blocks++ < 64) {
        g_nowMs += in.word();
        const BYTE flags = in.byte();
        Bytes reply(8, 0);
        SyncPutWord(&reply[0], in.word());
        reply[2] = (flags & 1) ? in.byte() : 6;
        reply[3] = (flags & 1) ? in.byte() : 4;
        const int announced = in.byte();
        SyncPutWord(&reply[4], static_cast<WORD>(announced));
        SyncPutWord(&reply[6], 1);
        const Reader::Piece points = in.take(4u * announced);
        const std::size_t bytes = points.size();
        reply.insert(reply.end(), points.begin, points.end);
        module.Peer().replies[ULVO_CMD_DATA_BLOCK] = reply;

        ULVO_DATA_BLOCK block;
        const bool wellFormed = CUlvo_DetectorProtocol::DecodeDataBlock(reply.data(), static_cast<int>(reply.size()), block);
        if (wellFormed != (reply[2] == 6 && reply[3] == 4 && bytes >= 4u * std::min(announced, ULVO_DATA_POINTS)))
            fail();
        const bool read = CUlvo_DetectorProtocol(&detector).ReadData();
        if (read != wellFormed) fail();
        const std::vector<double> station = drain(detector);
        if (!read) {
            if (!station.empty()) fail();
            continue;
        }
        // After a restart the points wait until the instrument's backlog is
        // read, and go with the gaps the time gives: never a value the
        // instrument did not send, never more gaps than the budget holds.
        delivered += static_cast<std::size_t>(block.Count);
        for (int i = 0; i < std::min(announced, ULVO_DATA_POINTS); ++i) {
            const float raw = pointAt(points.begin + 4 * i);
            if (!std::isnan(raw)) sent.push_back(raw);
        }
        // Each value the station gets is the next sent point or one after
        // it: in order, and as the instrument sent it.
        for (double v : station) {
            if (std::isnan(v)) {
                ++gapPlaces;
            } else {
                ++measured;
                if (std::isinf(v)) fail();
                while (next < sent.size() && !isPointValue(v, sent[next])) ++next;
                if (next == sent.size()) fail();
                ++next;
            }
        }
        if (measured > delivered) fail();
        if (gapPlaces > static_cast<std::size_t>(blocks) * (0x10000 + STREAM_CLOCK_DEFAULT_MAX_GAP_PLACES)) fail();
    }
}

void checkScan(Reader in) {
    if (in.left() < ULVO_SCAN_STATUS_SIZE + 3) return;
    const BYTE* const scan = in.take(ULVO_SCAN_STATUS_SIZE).begin;
    const ULVO_SCAN_STATUS status = DecodeUlvoScanStatus(scan);
    if (status.state != word16(scan)) fail();
    if (word16(scan + 6) == 0 && (status.count != 0 || status.points != 0)) fail();
    const WORD start = in.word();
    const int capacity = in.byte() % 4;
    const Reader::Piece rest = in.rest();
    const std::vector<BYTE> reply(rest.begin, rest.end);
    ULVO_SCAN_BLOCK block;
    block.kind = -7;
    if (!DecodeUlvoScanBlock(reply.data(), static_cast<int>(reply.size()), start, capacity, block)) {
        if (block.kind != -7 || !block.wavelength.empty()) fail();
        return;
    }
    if (block.channels < 1 || block.channels > std::max(1, std::min(capacity, ULVO_SCAN_CHANNELS))) fail();
    if (block.valueCount < 1 || block.valueCount > ULVO_SCAN_MAX_VALUES) fail();
    if (block.wavelength.size() != static_cast<std::size_t>(block.valueCount / block.channels)) fail();
    for (int j = 0; j < ULVO_SCAN_CHANNELS; ++j)
        if (block.signal[j].size() != (j < block.channels ? block.wavelength.size() : 0u)) fail();
    for (double nm : block.wavelength)
        if (!std::isfinite(nm)) fail();
}

void checkItems(Reader in) {
    const LONG firmware = 100 + in.byte();
    static constexpr WORD kItems[] = {ULVO_CMD_ITEM_DETECTOR, ULVO_CMD_ITEM_LAMPS, ULVO_CMD_ITEM_DISPLAY,
                                      ULVO_CMD_ITEM_FANS,     ULVO_CMD_ITEM_ANALOG, ULVO_CMD_ITEM_INOUT};
    CUlvoCommonDetectorMethod read;
    read.SetDefault();
    ULVO_INFO_PARAMETERS parameters;
    for (WORD code : kItems) {
        const int length = CUlvo_DetectorProtocol::ItemLength(code);
        if (length != UlvoMethodItemSize(code)) fail();
        if (in.left() < static_cast<std::size_t>(length)) break;
        const Reader::Piece piece = in.take(static_cast<std::size_t>(length));
        const std::vector<BYTE> item(piece.begin, piece.end);
        parameters.items[code] = item;
        CUlvo_DetectorProtocol::DecodeItem(code, item.data(), firmware, read);
        // Written back and read again, the item reads the same.
        for (bool leakSensor : {false, true}) {
            std::vector<BYTE> written(static_cast<std::size_t>(length));
            CUlvo_DetectorProtocol::EncodeItem(code, read, firmware, leakSensor, written.data());
            CUlvoCommonDetectorMethod again = read;
            CUlvo_DetectorProtocol::DecodeItem(code, written.data(), firmware, again);
            std::vector<BYTE> rewritten(static_cast<std::size_t>(length));
            CUlvo_DetectorProtocol::EncodeItem(code, again, firmware, leakSensor, rewritten.data());
            if (written != rewritten) fail();
        }
    }
    const Reader::Piece rest = in.rest();
    const std::vector<BYTE> status(rest.begin, rest.end);
    DecodeUlvoStatus(status.data(), static_cast<int>(status.size()), parameters.status);
    parameters.firmware = firmware;
    InfoItemList list;
    AddUlvoParameterLines(parameters, list);
    AddUlvoOtherLines(parameters.status, list);
}

void checkRecords(Reader in) {
    const BYTE choice = in.byte();
    const Reader::Piece rest = in.rest();
    const std::vector<BYTE> reply(rest.begin, rest.end);
    const BYTE* p = reply.data();
    const int n = static_cast<int>(reply.size());
    InfoItemList list;
    const auto& blocks = UlvoServiceBlocks();
    if (choice < blocks.size()) {
        const bool added = AddUlvoServiceLines(blocks[choice].code, p, n, list);
        if (added != (n >= blocks[choice].length) || added == list.empty()) fail();
    } else if (choice < blocks.size() + ULVO_BOARD_COUNT) {
        const bool added = AddUlvoBoardLines(choice - static_cast<int>(blocks.size()), p, n, list);
        if (added != (n >= ULVO_BOARD_SIZE)) fail();
    } else if (choice == 0xFF) {
        if (AddUlvoServiceLines(word16(p), p, n, list) && list.empty()) fail();
    } else {
        const bool added = AddUlvoEthernetLines(p, n, list);
        if (added != (n >= ULVO_ETHERNET_SIZE)) fail();
    }
}

void checkLogs(Reader in) {
    const WORD first = in.word();
    const Reader::Piece errorsPiece = in.take(in.left() / 2), eventsPiece = in.rest();
    const std::vector<BYTE> errorsReply(errorsPiece.begin, errorsPiece.end);
    const std::vector<BYTE> eventsReply(eventsPiece.begin, eventsPiece.end);
    ErrorLogList errors;
    const int errorCount = DecodeUlvoErrorLogChunk(errorsReply.data(), static_cast<int>(errorsReply.size()), first, errors);
    if (errorCount > ULVO_ERROR_LOG_CHUNK || errorCount * ULVO_ERROR_LOG_RECORD > static_cast<int>(errorsReply.size()))
        fail();
    if (static_cast<int>(errors.size()) != std::max(errorCount, 0)) fail();
    EventLogList events;
    const int eventCount = DecodeUlvoEventLogChunk(eventsReply.data(), static_cast<int>(eventsReply.size()), first, events);
    if (eventCount > ULVO_EVENT_LOG_CHUNK || eventCount * ULVO_EVENT_LOG_RECORD > static_cast<int>(eventsReply.size()))
        fail();
    if (static_cast<int>(events.size()) != std::max(eventCount, 0)) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0 || size > 16384) return 0;
    // The copy has exactly the input's length: nothing is read past it.
    const std::vector<BYTE> input(data + 1, data + size);
    const Reader in{input.data(), input.size()};
    switch (data[0] % 5) {
    case 0: checkDataBlocks(in); break;
    case 1: checkScan(in); break;
    case 2: checkItems(in); break;
    case 3: checkRecords(in); break;
    default: checkLogs(in); break;
    }
    return 0;
}
