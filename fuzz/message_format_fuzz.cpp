// Format texts come from module resources and instrument-facing tables, and
// the message formatter's inserts from anywhere: the printf engine and the
// %1..%99 insert reader must take any text of conversions, flags, widths,
// precisions, size prefixes and escapes without reading outside it, and the
// bounded form must cut exactly where the whole text would go on.
//
// A format must still match its arguments, as with every printf: the
// harness builds each format from the input so that every conversion takes
// an argument of the kind it is given (all of one kind per input), and the
// insert texts take text only, as their arguments are all text.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "byte_reader.h"
#include "kvo/win/cstring.h"
#include "kvo/win/format.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

// Text that reads the same as a narrow and as a wide string ("A"), so that
// a string conversion of either width may take it.
alignas(wchar_t) const char kText[2 * sizeof(wchar_t)] = {'A'};

using Input = kvo::fuzz::ByteReader;

// A value of the input's next sizeof(T) bytes, as they lie in memory.
template <class T>
T value(Input& in) {
    T v{};
    unsigned char bytes[sizeof(T)] = {};
    for (unsigned char& b : bytes) b = in.byte();
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// What a conversion's argument is, and the size prefixes and letters that
// read such an argument.
enum Kind { kInt, kInt64, kDouble, kLongDouble, kString, kKinds };
struct Conversion {
    const char* prefix;
    const char* letters;
};
const std::vector<Conversion> kConversions[kKinds] = {
    {{"", "diuoxXcC"}, {"h", "diuoxXc"}, {"hh", "diuoxX"}, {"l", "diuoxXc"}, {"I32", "diuoxX"}},
    {{"ll", "diuoxX"}, {"I64", "diuoxX"}, {"q", "di"}, {"j", "ux"}, {"I", "dix"}, {"z", "u"}, {"t", "d"}},
    {{"", "eEfFgGaA"}, {"l", "fg"}},
    {{"L", "eEfFgGaA"}},
    {{"", "sSp"}, {"h", "sS"}, {"l", "sS"}, {"w", "sS"}},
};
// Conversions that take no argument: "%n" stops the text, unknown letters
// stand as written.
constexpr const char* kNoArgument[] = {"%n", "%y", "%K", "%%", "%5%"};
constexpr int kMaxConversions = 8;
// The insert reader's escapes: line break, end of text, characters.
constexpr const char* kEscapes[] = {"%n", "%0", "%%", "%!", "%.", "% "};

// Flags, width and precision, each character from the input.
void appendFields(std::string& out, Input& in, int count) {
    static constexpr char kFields[] = "-+ #0123456789.";
    for (int i = 0; i < count; ++i) out += kFields[in.byte() % (sizeof kFields - 1)];
}

// Plain text around the conversions: any character but '%' and '!' (which
// would start an insert's spec right after its number).
void appendLiteral(std::string& out, Input& in, int count) {
    for (int i = 0; i < count; ++i) {
        const char c = static_cast<char>(in.byte());
        if (c != '%' && c != '!' && c != '\0') out += c;
    }
}

std::string buildFormat(Input& in, Kind kind) {
    std::string format;
    int conversions = 0;
    while (in.left() > 0 && format.size() < 400) {
        const std::uint8_t b = in.byte();
        const int count = b >> 3;
        switch (b % 4) {
            case 0: appendLiteral(format, in, count % 8); break;
            case 1:
                if (conversions == kMaxConversions) break;
                ++conversions;
                format += '%';
                appendFields(format, in, count % 10);
                {
                    const std::vector<Conversion>& options = kConversions[kind];
                    const Conversion& c = options[in.byte() % options.size()];
                    format += c.prefix;
                    format += c.letters[in.byte() % std::strlen(c.letters)];
                }
                break;
            case 2: format += kNoArgument[count % std::size(kNoArgument)]; break;
            default: return format + '%';  // a lone '%' at the end
        }
    }
    return format;
}

std::wstring widen(const std::string& text) {
    std::wstring wide;
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

template <class C>
std::size_t toBuffer(C* buffer, std::size_t size, const C* format, ...) {
    va_list args;
    va_start(args, format);
    const std::size_t length = kvo::win::formatToBuffer(buffer, size, format, args);
    va_end(args);
    return length;
}

// The whole text, and the bounded form into a buffer of `room` characters
// that holds exactly that: the same text, cut and terminated.
template <class C, class T>
void formatBoth(const std::basic_string<C>& format, const T (&v)[kMaxConversions], std::size_t room) {
    const std::basic_string<C> whole =
        kvo::win::format(format.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    std::vector<C> buffer(room);
    const std::size_t length =
        toBuffer(buffer.data(), room, format.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    if (length != whole.size()) fail();
    if (room == 0) return;
    const std::size_t kept = std::min(whole.size(), room - 1);
    if (buffer[kept] != C(0) || whole.compare(0, kept, buffer.data(), kept) != 0) fail();
}

template <class T>
void runEngine(Input& in, Kind kind) {
    T values[kMaxConversions];
    // A long double from any bytes may be no number the machine makes.
    for (T& v : values) v = static_cast<T>(value<std::conditional_t<std::is_same_v<T, long double>, double, T>>(in));
    const std::size_t room = in.byte();
    const std::string format = buildFormat(in, kind);
    formatBoth(format, values, room);
    formatBoth(widen(format), values, room);
}

// An insert text: %1..%99 (a third digit is text), each with an optional
// spec between '!'s (or, last, a '!' that is never closed), and the escapes.
std::wstring buildMessage(Input& in) {
    std::string message;
    while (in.left() > 0 && message.size() < 400) {
        const std::uint8_t b = in.byte();
        const int count = b >> 3;
        switch (b % 4) {
            case 0: appendLiteral(message, in, count % 8); break;
            case 1:
                message += '%' + std::to_string(1 + in.byte() % 99);
                if (count % 3 == 0) break;
                message += '!';
                appendFields(message, in, count % 6);
                message += kConversions[kString][in.byte() % kConversions[kString].size()].prefix;
                message += "sS"[in.byte() % 2];
                if (count % 3 == 2) return widen(message);  // unclosed: the rest would be its spec
                message += '!';
                break;
            case 2: message += kEscapes[count % std::size(kEscapes)]; break;
            default: message += '%'; break;
        }
    }
    return widen(message);
}

#define KVO_TEXT3 kText, kText, kText
#define KVO_TEXT9 KVO_TEXT3, KVO_TEXT3, KVO_TEXT3
#define KVO_TEXT27 KVO_TEXT9, KVO_TEXT9, KVO_TEXT9

void formatMessage(CString& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    out.FormatMessageV(format, &args);
    va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const std::uint8_t mode = in.byte();
    switch (mode % (kKinds + 1)) {
        case kInt: runEngine<int>(in, kInt); break;
        case kInt64: runEngine<long long>(in, kInt64); break;
        case kDouble: runEngine<double>(in, kDouble); break;
        case kLongDouble: runEngine<long double>(in, kLongDouble); break;
        case kString: {
            const char* texts[kMaxConversions];
            for (const char*& t : texts) t = kText;
            const std::size_t room = in.byte();
            const std::string format = buildFormat(in, kString);
            formatBoth(format, texts, room);
            formatBoth(widen(format), texts, room);
            break;
        }
        default: {
            const std::wstring message = buildMessage(in);
            CString text;
            // Every index an insert may name has its text: 99 of them.
            formatMessage(text, message.c_str(), KVO_TEXT27, KVO_TEXT27, KVO_TEXT27, KVO_TEXT9, KVO_TEXT9, kText,
                          kText, kText);
            break;
        }
    }
    return 0;
}
