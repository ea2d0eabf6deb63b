/*
 * Provides the two ends of a test link and the host between them. A Layer composes tagged requests
 * and reads replies, its pipe protocol frames the bytes, and its simulator model echoes each
 * request and pushes frames while streaming. Peer runs a model behind a TCP or paired serial
 * endpoint and makes the pipe that reaches it. FakeHost hands pipes and pipe protocols to the
 * runtime and collects errors, while RecordingProtocol and PollingProtocol count what arrives and
 * on which threads.
 */
#include "link_support.h"

#include <dirent.h>

#include <cstring>

#include "kvo/sim/framing.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "Format.h"
#include "kvo/win/settings.h"
#include "wait_for.h"

namespace kvo::sdktest {

using kvo::sim::ByteView;
using kvo::sim::Bytes;
using kvo::sim::Session;

// Works bit by bit from the highest bit down, with no reflection and no final inversion, so empty
// input gives 0xFFFFFFFF. Both ends of the binary links use it, which means an error here would
// not show as a mismatch between them.
std::uint32_t crc32Mpeg2(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Counts the entries of /proc/self/fd, skipping "." and "..". Returns 0 when the directory can't
// be opened.
int openFdCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
        --count;  // the directory's own descriptor
    }
    return count;
}

// Waits for descriptors that other threads are still closing: it returns once two readings 100 ms
// apart agree, or the latest reading after 20 rounds, about two seconds.
int settledFdCount() {
    int last = openFdCount();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(100ms);
        const int now = openFdCount();
        if (now == last) break;
        last = now;
    }
    return last;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The qualified name matters: an unqualified call would find this function again and recurse.
    return kvo::test::waitFor(done, limit);
}

namespace {

// The model echoes any code but kUnanswered, and the two stream codes also switch its pushes.
// kEchoCode has no special handling there; replyTag is what checks for it.
constexpr std::uint16_t kEchoCode = 0x0020;
constexpr std::uint16_t kStreamStart = 0x0142;
constexpr std::uint16_t kStreamStop = 0x0143;
constexpr std::uint16_t kUnanswered = 0x0666;

// Reads the low byte first: 34 12 gives 0x1234, where be16 gives 0x3412.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
void putLe16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putBe16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void putLe32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putBe32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// ---- binary frames ----------------------------------------------------------------------
// Little-endian: 5A A5 | length | code | payload | CRC (LE) from the host,
// A5 5A ... from the instrument; the CRC covers everything before it.
// Sync-word: 67 1E | length | sequence | code | payload | CRC (big-endian,
// over everything after the sync word); replies B3 8F repeat the request's
// sequence number.

class LittleEndianPipeProtocol : public CPipeProtocol {
public:
    // Appends the CRC in place, so the buffer needs four spare bytes. A frame whose length word
    // disagrees with its size is left as it is, with newLength equal to length. A 3-byte payload
    // makes length 9, which equals 3 + 6; the CRC fills bytes 9 to 12 and newLength is 13.
    void CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) override {
        *newLength = length;
        if (length < 6 || capacity < length + 4 || length != le16(frame + 2) + 6) return;
        const std::uint32_t crc = crc32Mpeg2(frame, static_cast<std::size_t>(length));
        for (int i = 0; i < 4; ++i) frame[length + i] = static_cast<BYTE>(crc >> (8 * i));
        *newLength = length + 4;
    }
    // Undoes CompleteFrame's growth only when the length word accounts for the CRC: 13 bytes with
    // a payload of 3 become 9. Any other size passes through unchanged, so a frame already
    // stripped is not cut twice.
    void StripChecksum(BYTE* frame, int length, int* outLength) override {
        *outLength = (length >= 10 && length == le16(frame + 2) + 10) ? length - 4 : length;
    }
    // Reports through the cursor as well as the result. Null means no possible start in the data;
    // a cursor on an A5 with false means the frame is still incomplete; a cursor further on means
    // those bytes were rejected. On true the cursor is at the frame and frameLength includes the
    // CRC.
    bool FindFrame(int, int, BYTE** cursor, int length, int* frameLength) override {
        BYTE* start = *cursor;
        BYTE* p = static_cast<BYTE*>(std::memchr(start, 0xA5, static_cast<std::size_t>(length)));
        if (!p) {
            *cursor = nullptr;
            return false;
        }
        const int rest = static_cast<int>(start + length - p);
        // A lone A5 at the end is kept, since its 5A may arrive with the next read. Only one byte
        // is skipped otherwise, so that A5 A5 5A is still found at its second byte.
        if (rest >= 2 && p[1] != 0x5A) {
            *cursor = p + 1;
            return false;
        }
        *cursor = p;
        // Ten bytes is the smallest frame: a 6-byte header and the CRC, with no payload.
        if (rest < 10) return false;
        const int payload = le16(p + 2);
        // Without a limit, a damaged length word could hold the search up waiting for as many as
        // 65535 payload bytes.
        if (payload > 4096) {
            *cursor = p + 2;
            return false;
        }
        if (rest < payload + 10) return false;
        // After a bad CRC only the two sync bytes are dropped, not the claimed length: the length
        // itself may be the damaged part, and an intact frame may begin inside it.
        if (crc32Mpeg2(p, static_cast<std::size_t>(payload + 6)) != le32(p + payload + 6)) {
            *cursor = p + 2;
            return false;
        }
        *frameLength = payload + 10;
        return true;
    }
    // This framing has no sequence number, so the code at offset 4 is all there is to match. Two
    // outstanding requests with the same code can't be told apart here.
    bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) override {
        return requestLength >= 6 && replyLength >= 6 && le16(request + 4) == le16(reply + 4);
    }
    bool IsStreamFrame(const BYTE*, int) override { return false; }
};

class SyncWordPipeProtocol : public CPipeProtocol {
public:
    // Stamps the sequence number and appends the CRC, in that order, because the CRC covers bytes
    // 2 onward and so includes the number. A malformed frame returns before a number is used up. A
    // 3-byte payload makes length 11, which equals 3 + 8; the CRC covers 9 bytes and newLength is
    // 15.
    void CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) override {
        *newLength = length;
        if (length < 8 || capacity < length + 4 || length != be16(frame + 2) + 8) return;
        // The counter is 32 bits wide but only its low 16 bits are sent, so 65535 is followed by
        // 0.
        const std::uint16_t sequence = static_cast<std::uint16_t>(sequence_.fetch_add(1));
        frame[4] = static_cast<BYTE>(sequence >> 8);
        frame[5] = static_cast<BYTE>(sequence);
        const std::uint32_t crc = crc32Mpeg2(frame + 2, static_cast<std::size_t>(length - 2));
        for (int i = 0; i < 4; ++i) frame[length + i] = static_cast<BYTE>(crc >> (8 * (3 - i)));
        *newLength = length + 4;
    }
    // Removes the CRC only when the length word accounts for it: 15 bytes with a payload of 3
    // become 11.
    void StripChecksum(BYTE* frame, int length, int* outLength) override {
        *outLength = (length >= 12 && length == be16(frame + 2) + 12) ? length - 4 : length;
    }
    bool FindFrame(int, int, BYTE** cursor, int length, int* frameLength) override {
        BYTE* start = *cursor;
        BYTE* p = static_cast<BYTE*>(std::memchr(start, 0xB3, static_cast<std::size_t>(length)));
        if (!p) {
            *cursor = nullptr;
            return false;
        }
        const int rest = static_cast<int>(start + length - p);
        if (rest > 2 && p[1] != 0x8F) {
            *cursor = p + 2;
            return false;
        }
        *cursor = p;
        // Twelve bytes is the smallest frame: an 8-byte header and the CRC.
        if (rest < 12) return false;
        const int payload = be16(p + 2);
        // The largest payload accepted, 8192, plus 12 gives 8204, the same bound as maxFrame in
        // binaryFormat.
        if (payload > 8192) {
            *cursor = p + 2;
            return false;
        }
        if (rest < payload + 12) return false;
        // The CRC skips the sync word: it covers length, sequence, code and payload, which is
        // payload + 6 bytes from p + 2, and is stored right behind them at p + payload + 8.
        if (crc32Mpeg2(p + 2, static_cast<std::size_t>(payload + 6)) != be32(p + payload + 8)) {
            *cursor = p + 2;
            return false;
        }
        *frameLength = payload + 12;
        return true;
    }
    // The request is the completed one: its sequence number is the one
    // CompleteFrame stamped.
    bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) override {
        // The request must still carry its CRC, hence 12 bytes, while 8 are enough for the reply
        // because only its header is read.
        if (requestLength < 12 || request[0] != 0x67 || request[1] != 0x1E || replyLength < 8) return false;
        if (be16(request + 4) != be16(reply + 4)) return false;
        // With the sequence number matched, a reply code of 0x8000 or above is accepted whatever
        // the request's code was.
        return be16(request + 6) == be16(reply + 6) || be16(reply + 6) >= 0x8000;
    }
    bool IsStreamFrame(const BYTE*, int) override { return false; }

private:
    // Atomic, so that frames completed on different threads get different numbers.
    std::atomic<std::uint32_t> sequence_{1};
};

// The instrument of both binary layers: it echoes every intact request's
// payload under its code (and sequence number), and pushes frames of its own
// while streaming.
class BinaryEchoModel : public kvo::sim::Model {
public:
    // Drops any partial frame and stops the pushes, but leaves the push counter running.
    void reset() override {
        framer_.reset();
        streaming_ = false;
    }
    void onBytes(ByteView data, Session& session) override {
        // One read may complete several frames or none; the framer keeps the remainder for the
        // next call.
        for (const Bytes& frame : framer_.feed(data)) {
            std::uint16_t code = 0, sequence = 0;
            // Damaged requests and kUnanswered get no reply at all, so the sender runs into its
            // timeout.
            if (!decode(frame, code, sequence) || code == kUnanswered) continue;
            if (code == kStreamStart) streaming_ = true;
            if (code == kStreamStop) streaming_ = false;
            // Start and stop requests are echoed too, which gives the caller's SendAndWait a reply
            // to wait for. The payload is what lies between the header and the 4 CRC bytes.
            send(session, sequence, code, Bytes(frame.begin() + static_cast<std::ptrdiff_t>(headerSize()), frame.end() - 4));
        }
    }
    // Streaming is controlled here alone: tick sends without looking at streaming_.
    std::chrono::milliseconds tickInterval() const override { return streaming_ ? 10ms : 0ms; }
    // The first payload byte counts the pushes and wraps from 255 to 0. Sequence 0xFFFF goes out
    // only in the framing that carries sequence numbers.
    void tick(Session& session) override { send(session, 0xFFFF, pushCode(), Bytes{++pushes_, 0, 0, 0}); }
    // The CRC is the last four bytes in both framings, so one answer serves both models.
    std::optional<kvo::sim::ChecksumField> checksumField(ByteView frame) const override {
        return kvo::sim::ChecksumField{frame.size() - 4, 4, kvo::sim::ChecksumField::Encoding::Binary};
    }

protected:
    explicit BinaryEchoModel(const kvo::sim::LengthPrefixedFormat& format) : framer_(format) {}
    // The code and sequence number of an intact request; false otherwise.
    virtual bool decode(const Bytes& frame, std::uint16_t& code, std::uint16_t& sequence) const = 0;
    virtual void send(Session& session, std::uint16_t sequence, std::uint16_t code, const Bytes& payload) const = 0;
    virtual std::size_t headerSize() const = 0;
    virtual std::uint16_t pushCode() const = 0;

private:
    kvo::sim::LengthPrefixedFramer framer_;
    bool streaming_ = false;
    std::uint8_t pushes_ = 0;
};

// The framer gets a whole frame's size by adding adjust to the length word, so adjust must be
// header plus CRC.
kvo::sim::LengthPrefixedFormat binaryFormat(Bytes sync, bool bigEndian, long adjust) {
    kvo::sim::LengthPrefixedFormat f;
    f.sync = std::move(sync);
    f.lengthOffset = 2;
    f.lengthSize = 2;
    f.bigEndian = bigEndian;
    f.lengthAdjust = adjust;
    f.maxFrame = 8204;
    f.checksumSize = 4;
    return f;
}

class LittleEndianModel : public BinaryEchoModel {
public:
    // A header of 6 and a CRC of 4 make 10: the request 5A A5 03 00 20 00 with three payload bytes
    // is 13 bytes long.
    LittleEndianModel() : BinaryEchoModel(binaryFormat({0x5A, 0xA5}, false, 10)) {}
    std::string name() const override { return "le-test"; }

protected:
    bool decode(const Bytes& frame, std::uint16_t& code, std::uint16_t& sequence) const override {
        const std::size_t n = frame.size();
        if (crc32Mpeg2(frame.data(), n - 4) != le32(frame.data() + n - 4)) return false;
        code = le16(frame.data() + 4);
        // There is no sequence number on this wire; 0 is a filler that send ignores.
        sequence = 0;
        return true;
    }
    void send(Session& session, std::uint16_t, std::uint16_t code, const Bytes& payload) const override {
        Bytes out{0xA5, 0x5A};
        putLe16(out, static_cast<std::uint16_t>(payload.size()));
        putLe16(out, code);
        out.insert(out.end(), payload.begin(), payload.end());
        // The CRC argument is computed before putLe32 appends anything, so it covers the sync
        // word, header and payload but not itself.
        putLe32(out, crc32Mpeg2(out.data(), out.size()));
        session.send(ByteView(out));
    }
    std::size_t headerSize() const override { return 6; }
    std::uint16_t pushCode() const override { return 0x0144; }
};

class SyncWordModel : public BinaryEchoModel {
public:
    // A header of 8 and a CRC of 4 make 12.
    SyncWordModel() : BinaryEchoModel(binaryFormat({0x67, 0x1E}, true, 12)) {}
    std::string name() const override { return "sync-test"; }

protected:
    bool decode(const Bytes& frame, std::uint16_t& code, std::uint16_t& sequence) const override {
        const std::size_t n = frame.size();
        // The n - 6 leaves out the 2 sync bytes in front and the 4 CRC bytes behind.
        if (crc32Mpeg2(frame.data() + 2, n - 6) != be32(frame.data() + n - 4)) return false;
        sequence = be16(frame.data() + 4);
        code = be16(frame.data() + 6);
        return true;
    }
    // Repeats the request's sequence number, which SyncWordPipeProtocol::IsReplyTo needs to pair
    // the two. The CRC again starts after the sync word.
    void send(Session& session, std::uint16_t sequence, std::uint16_t code, const Bytes& payload) const override {
        Bytes out{0xB3, 0x8F};
        putBe16(out, static_cast<std::uint16_t>(payload.size()));
        putBe16(out, sequence);
        putBe16(out, code);
        out.insert(out.end(), payload.begin(), payload.end());
        putBe32(out, crc32Mpeg2(out.data() + 2, out.size() - 2));
        session.send(ByteView(out));
    }
    std::size_t headerSize() const override { return 8; }
    std::uint16_t pushCode() const override { return 0x0300; }
};

// Requests and replies of both binary layers through the runtime's formats:
// a header of 16-bit words whose second is the payload length and whose
// last is the code, then the payload.
template <class Format>
class BinaryLayer : public Layer {
public:
    void compose(CProtocolCommand& protocol, const std::string& tag) const override { put(protocol, kEchoCode, tag); }
    // Returns the echoed payload, or an empty string for anything that isn't a well-formed echo.
    // The bytes left after the header must equal the length word exactly, so a reply that still
    // had its CRC attached would be turned down.
    std::string replyTag(CProtocolCommand& protocol) const override {
        Format f(&protocol);
        std::vector<WORD> words(static_cast<std::size_t>(headerWords()));
        for (WORD& w : words)
            if (!f.GetWord(w)) return {};
        const WORD length = words[1];
        if (words[0] != replyMagic() || words.back() != kEchoCode || f.GetRemaining() != length) return {};
        std::string tag(length, '\0');
        if (!f.ReadBytes(reinterpret_cast<BYTE*>(tag.data()), length)) return {};
        return tag;
    }
    void composeStreamStart(CProtocolCommand& protocol) const override { put(protocol, kStreamStart, {}); }
    void composeStreamStop(CProtocolCommand& protocol) const override { put(protocol, kStreamStop, {}); }
    void composeUnanswered(CProtocolCommand& protocol) const override { put(protocol, kUnanswered, {}); }
    bool isPush(const CParseBuffer& frame) const override {
        // The code is the last header word: offset 4 with three words, offset 6 with four.
        const int codeOffset = 2 * (headerWords() - 1);
        return frame.GetLength() >= codeOffset + 2 && word(frame.GetData() + codeOffset) == pushCode();
    }

protected:
    virtual std::vector<WORD> requestHeader(std::uint16_t code, std::size_t length) const = 0;
    virtual int headerWords() const = 0;
    virtual WORD replyMagic() const = 0;
    virtual std::uint16_t pushCode() const = 0;
    virtual std::uint16_t word(const BYTE* bytes) const = 0;

private:
    void put(CProtocolCommand& protocol, std::uint16_t code, const std::string& payload) const {
        Format f(&protocol);
        // Writes header and payload only; the pipe protocol's CompleteFrame adds the CRC later and
        // relies on the length word written here.
        for (WORD w : requestHeader(code, payload.size())) f.PutWord(w);
        f.WriteBytes(reinterpret_cast<const BYTE*>(payload.data()), static_cast<int>(payload.size()));
    }
};

class LittleEndianLayer : public BinaryLayer<CLittleEndianFormat> {
public:
    std::string name() const override { return "LittleEndian"; }
    std::unique_ptr<IPipeProtocol> pipeProtocol() const override { return std::make_unique<LittleEndianPipeProtocol>(); }
    std::unique_ptr<kvo::sim::Model> model() const override { return std::make_unique<LittleEndianModel>(); }

protected:
    std::vector<WORD> requestHeader(std::uint16_t code, std::size_t length) const override {
        return {0xA55A, static_cast<WORD>(length), code};  // 5A A5 on the wire
    }
    int headerWords() const override { return 3; }
    // The instrument's A5 5A, read low byte first.
    WORD replyMagic() const override { return 0x5AA5; }
    // Must equal LittleEndianModel's push code, or isPush would miss the pushed frames.
    std::uint16_t pushCode() const override { return 0x0144; }
    std::uint16_t word(const BYTE* bytes) const override { return le16(bytes); }
};

class SyncWordLayer : public BinaryLayer<CBigEndianFormat> {
public:
    std::string name() const override { return "SyncWord"; }
    std::unique_ptr<IPipeProtocol> pipeProtocol() const override { return std::make_unique<SyncWordPipeProtocol>(); }
    std::unique_ptr<kvo::sim::Model> model() const override { return std::make_unique<SyncWordModel>(); }

protected:
    // The sequence number stays 0 here: CompleteFrame stamps it.
    std::vector<WORD> requestHeader(std::uint16_t code, std::size_t length) const override {
        return {0x671E, static_cast<WORD>(length), 0, code};
    }
    int headerWords() const override { return 4; }
    // The instrument's B3 8F, read high byte first.
    WORD replyMagic() const override { return 0xB38F; }
    std::uint16_t pushCode() const override { return 0x0300; }
    std::uint16_t word(const BYTE* bytes) const override { return be16(bytes); }
};

// ---- text lines: "#ECr<tag>\n" is answered "ECr<tag>\n"; "#STs\n" starts
// "PUs<n>\n" lines, "#STu\n" stops them.

class EchoLineProtocol : public CLinePipeProtocol {
public:
    // Compares the three letters after '#' with the start of the reply, so "#ECrabc" matches
    // "ECrabc" but not a pushed "PUs7". The tag itself isn't compared here; exchangeTag does that.
    bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) override {
        return requestLength >= 4 && replyLength >= 3 && std::memcmp(request + 1, reply, 3) == 0;
    }
};

class TextLineModel : public kvo::sim::Model {
public:
    std::string name() const override { return "line-test"; }
    void reset() override {
        framer_.reset();
        streaming_ = false;
    }
    void onBytes(ByteView data, Session& session) override {
        for (const std::string& line : framer_.feed(data)) {
            // Lines too short to hold '#' and three letters, lines without the '#', and "#NOr" are
            // dropped without an answer.
            if (line.size() < 4 || line[0] != '#' || line == "#NOr") continue;
            if (line == "#STs") streaming_ = true;
            if (line == "#STu") streaming_ = false;
            // Echoes the line without its '#', start and stop included: "#STs" is answered "STs".
            session.send(line.substr(1) + "\n");
        }
    }
    std::chrono::milliseconds tickInterval() const override { return streaming_ ? 10ms : 0ms; }
    // Pushes are numbered from 1, and reset doesn't restart the count.
    void tick(Session& session) override { session.send("PUs" + std::to_string(++pushes_) + "\n"); }

private:
    kvo::sim::LineFramer framer_;
    bool streaming_ = false;
    int pushes_ = 0;
};

class TextLineLayer : public Layer {
public:
    std::string name() const override { return "TextLine"; }
    std::unique_ptr<IPipeProtocol> pipeProtocol() const override { return std::make_unique<EchoLineProtocol>(); }
    std::unique_ptr<kvo::sim::Model> model() const override { return std::make_unique<TextLineModel>(); }
    void compose(CProtocolCommand& protocol, const std::string& tag) const override {
        CANSIFormat f(&protocol);
        f.WriteText(CString(("#ECr" + tag + "\n").c_str()));
    }
    // A reply without the ECr prefix or without a readable string gives an empty tag, as in the
    // binary layers.
    std::string replyTag(CProtocolCommand& protocol) const override {
        CANSIFormat f(&protocol);
        CString text;
        if (!f.ReplyStartsWith(L"ECr") || !f.ReadString(text)) return {};
        return CStringA(text).GetString();
    }
    void composeStreamStart(CProtocolCommand& protocol) const override { CANSIFormat(&protocol).WriteText(L"#STs\n"); }
    void composeStreamStop(CProtocolCommand& protocol) const override { CANSIFormat(&protocol).WriteText(L"#STu\n"); }
    bool isPush(const CParseBuffer& frame) const override {
        CStringA line;
        return frame.GetLine(line) && line.Left(3) == "PUs";
    }
    void composeUnanswered(CProtocolCommand& protocol) const override { CANSIFormat(&protocol).WriteText(L"#NOr\n"); }
};

}  // namespace

// The concrete layers have internal linkage, so other sources reach them only through these three
// functions.
std::shared_ptr<const Layer> littleEndianLayer() { return std::make_shared<LittleEndianLayer>(); }
std::shared_ptr<const Layer> syncWordLayer() { return std::make_shared<SyncWordLayer>(); }
std::shared_ptr<const Layer> textLineLayer() { return std::make_shared<TextLineLayer>(); }

// ---- peers ---------------------------------------------------------------------------

std::string peerKindName(Peer::Kind kind) { return kind == Peer::Kind::Tcp ? "Tcp" : "SerialPair"; }

Peer::Peer(Kind kind, std::shared_ptr<const Layer> layer, int slot)
    : kind_(kind), layer_(std::move(layer)), slot_(slot) {
    launch();
}

// The endpoint goes first, while the serial setting still names it; the setting is then cleared so
// that it doesn't outlive the peer.
Peer::~Peer() {
    endpoint_.reset();
    if (kind_ == Kind::SerialPair) kvo::win::setSetting("KVO_COM" + std::to_string(slot_), std::nullopt);
}

// Starts an endpoint with a new model, so streaming and half-received frames don't survive a
// restart. For TCP the port actually bound is kept in port_, and a restart asks for that one
// again. For serial, slot 3 maps KVO_COM3 to "pair:sdkcomm-3".
void Peer::launch() {
    if (kind_ == Kind::Tcp) {
        auto endpoint = std::make_unique<kvo::sim::TcpEndpoint>(layer_->model(), "127.0.0." + std::to_string(slot_), port_);
        port_ = endpoint->port();
        endpoint_ = std::move(endpoint);
    } else {
        const std::string name = "sdkcomm-" + std::to_string(slot_);
        kvo::win::setSetting("KVO_COM" + std::to_string(slot_), "pair:" + name);
        endpoint_ = std::make_unique<kvo::sim::SerialPairEndpoint>(layer_->model(), name);
    }
}

std::string Peer::address() const { return "127.0.0." + std::to_string(slot_) + ":" + std::to_string(port_); }

// Only the endpoint goes away; port and serial setting stay, so the same address is used after
// restart.
void Peer::kill() { endpoint_.reset(); }
// Call kill first: launch builds the new endpoint before it replaces the old one, and the two
// would overlap on the same address.
void Peer::restart() { launch(); }

// Makes the client end for this peer. The serial line is opened by slot number, which ties it to
// the KVO_COM setting written by launch.
std::unique_ptr<IPipe> Peer::makePipe() const {
    if (kind_ == Kind::Tcp) {
        auto pipe = std::make_unique<CSocketPipe>();
        pipe->SetAddress(CString(("127.0.0." + std::to_string(slot_)).c_str()), port_);
        return pipe;
    }
    auto pipe = std::make_unique<CSerialPipe>();
    pipe->SetLine(slot_, 115200);
    return pipe;
}

// ---- protocols and host ----------------------------------------------------------------

bool RecordingProtocol::ParseStream(int) {
    {
        std::lock_guard g(lock_);
        threads_.push_back(std::this_thread::get_id());
    }
    if (layer && layer->isPush(*this))
        ++pushes;
    else
        ++others;
    return true;
}

// Without streamOnOpen or a layer it succeeds and sends nothing. Otherwise the result depends on
// the model's echo of the start request arriving within 1000 ms.
bool RecordingProtocol::OpenStream(int) {
    ++opens;
    if (!streamOnOpen || !layer) return true;
    layer->composeStreamStart(*this);
    return SendAndWait(0, 1000, 0);
}

// The counterpart of OpenStream: the stop request is echoed as well, so a dead link makes this
// return false.
bool RecordingProtocol::CloseStream(int) {
    ++closes;
    if (!streamOnOpen || !layer) return true;
    layer->composeStreamStop(*this);
    return SendAndWait(0, 1000, 0);
}

std::vector<std::thread::id> RecordingProtocol::threads() const {
    std::lock_guard g(lock_);
    return threads_;
}

// Uses a protocol object of its own for each call. True needs both a reply in time and the very
// tag that was sent, so a reply meant for another caller counts as a failure.
bool exchangeTag(CDevice* device, const Layer& layer, const std::string& tag, DWORD timeoutMs, int flags) {
    CIndivisibleDeviceProtocol protocol(device);
    layer.compose(protocol, tag);
    if (!protocol.SendAndWait(0, timeoutMs, flags)) return false;
    return layer.replyTag(protocol) == tag;
}

// With exchange set, each poll sends its own tag, "poll1", "poll2" and so on, so a late reply to
// an earlier poll can't pass for the current one. Returns 1 if the exchange failed, otherwise 2,
// also when none was made.
long PollingProtocol::PollStatus(bool, int) {
    thread = std::this_thread::get_id();
    const int n = ++polls;
    bool ok = true;
    if (exchange) {
        ok = exchangeTag(device_, *layer_, "poll" + std::to_string(n));
        ++(ok ? matched : failed);
    }
    // Runs after the counters are updated, so the hook sees this poll's outcome.
    if (afterPoll) afterPoll();
    return ok ? 2 : 1;
}

// The parameter has been moved from, so the body uses the member layer for both protocols.
FakeHost::FakeHost(std::shared_ptr<const Layer> layer_) : layer(std::move(layer_)) {
    protocol = std::make_unique<RecordingProtocol>(device());
    protocol->layer = layer;
    poller = std::make_unique<PollingProtocol>(device(), layer);
}

FakeHost::~FakeHost() = default;

// Only pipe 0 exists, and only once a test has set pipeFactory; otherwise the result is null.
std::unique_ptr<IPipe> FakeHost::createPipe(int index) {
    if (index != 0 || !pipeFactory) return nullptr;
    return pipeFactory();
}

std::unique_ptr<IPipeProtocol> FakeHost::createPipeProtocol(int) {
    return layer ? layer->pipeProtocol() : nullptr;
}

// The target holds a plain pointer to poller, which the host goes on owning, so it must not be
// used after the host is gone.
std::vector<kvo::sdk::PollTarget> FakeHost::pollTargets() { return {{poller.get(), true, true, state}}; }

// Locked because errors may be reported while a test reads them; errors() returns a copy for the
// same reason.
void FakeHost::reportDeviceError(int severity, long code, const CString& text) {
    std::lock_guard g(lock_);
    errors_.push_back({severity, code, text.str()});
}

std::vector<FakeHost::Error> FakeHost::errors() const {
    std::lock_guard g(lock_);
    return errors_;
}

}  // namespace kvo::sdktest
