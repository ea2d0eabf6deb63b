// The Ubra pump's reply lines as the module decodes them: a read's echo and
// number, a write's echo, the identification, and the model text it names.
//
// Input: a first byte choosing the decoder (its value modulo 3), then the
// reply line.
//
// Each decoder reads nothing past the line (the copy has exactly its
// length). A read is accepted exactly when the line is the echo, an
// optional sign and decimal digits up to its end (a CR LF or LF aside), and
// gives back that number; a refused one leaves its output alone. A write is
// accepted exactly when the line begins with its echo not followed by
// "ERR". An identification is accepted only with "IDr" and a known model
// word; its fields are trimmed and the model holds no "-". Any model text
// maps to an index the model table knows, or to -1.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "UbraModelTable.h"
#include "UbraWire.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

// What a read should accept, worked out apart from the decoder.
bool ExpectedNumber(const std::string& line, long long* value) {
    if (line.compare(0, 3, "SCr") != 0) return false;
    size_t end = line.size();
    while (end > 3 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    size_t pos = 3;
    bool negative = false;
    if (pos < end && (line[pos] == '+' || line[pos] == '-')) negative = line[pos++] == '-';
    if (pos >= end) return false;
    long long v = 0;
    for (; pos < end; ++pos) {
        if (!std::isdigit(static_cast<unsigned char>(line[pos]))) return false;
        v = v * 10 + (line[pos] - '0');
        if (v > 0x7FFFFFFF) return false;
    }
    *value = negative ? -v : v;
    return true;
}

bool Trimmed(const CString& text) {
    if (text.IsEmpty()) return true;
    return !std::iswspace(text[0]) && !std::iswspace(text[text.GetLength() - 1]);
}

void checkRead(const char* p, int n, const std::string& line) {
    long value = -123456;
    const UbraReply r = UbraReadValue(p, n, "SCr", &value);
    long long expected = 0;
    const bool ok = ExpectedNumber(line, &expected);
    if ((r == UbraReply::Ok) != ok) fail();
    if (ok ? value != expected : value != -123456) fail();
}

void checkWrite(const char* p, int n, const std::string& line) {
    const UbraReply r = UbraCheckEcho(p, n, "STw");
    const bool ok = line.compare(0, 3, "STw") == 0 && line.compare(3, 3, "ERR") != 0;
    if ((r == UbraReply::Ok) != ok) fail();
}

void checkIdentity(const char* p, int n, const std::string& line) {
    UbraIdentity id;
    const bool ok = UbraParseIdentification(p, n, &id);
    if (ok && line.compare(0, 7, "IDrUBRA") != 0 && line.compare(0, 13, "IDrZORVA010PP") != 0) fail();
    if (!ok) return;
    if (id.model.Find(L'-') >= 0 || !Trimmed(id.model) || !Trimmed(id.firmware) || !Trimmed(id.serial)) fail();
    const long index = ModelIndexFromText(id.model);
    if (index < -1 || index > 8) fail();
    if (index >= 0 && GetModelMaxFlow(index) <= 0.0) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<char> exact(line.begin(), line.end());
    const char* p = exact.empty() ? nullptr : exact.data();
    const int n = static_cast<int>(exact.size());
    switch (data[0] % 3) {
    case 0: checkRead(p, n, line); break;
    case 1: checkWrite(p, n, line); break;
    default: checkIdentity(p, n, line); break;
    }
    return 0;
}
