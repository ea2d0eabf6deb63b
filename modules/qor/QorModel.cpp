/*
 * Derives model properties from the identity texts and decodes two reply fields. The model classes
 * are case-sensitive prefix tests on the device type text, all through BeginsWith, so a null text
 * belongs to no class. The EX test and the bandwidth limits build on those classes, while the
 * channel count and the PDA test look only at the first character of the model code.
 */
#include "QorModel.h"

#include <cwchar>

namespace {

bool BeginsWith(LPCTSTR text, LPCTSTR prefix) {
    return text && prefix && std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

template <size_t N>
bool BeginsWithAny(LPCTSTR text, const wchar_t* const (&prefixes)[N]) {
    for (const wchar_t* prefix : prefixes)
        if (BeginsWith(text, prefix)) return true;
    return false;
}

}  // namespace

bool IsAcceptedDeviceType(LPCTSTR devName) {
    static const wchar_t* const kWords[] = {L"Qor", L"Pimo18", L"Qor18", L"Zet18"};
    return BeginsWithAny(devName, kWords);
}

bool IsExtendedModel(LPCTSTR) { return true; }

bool IsSeries18Model(LPCTSTR devName) {
    static const wchar_t* const kWords[] = {L"Pimo", L"Qor18", L"Zet18"};
    return BeginsWithAny(devName, kWords);
}

// "QorFIX" does not cover "Qor18FIX", since the prefix must match from the first character on;
// each family needs its own word.
bool IsFixModel(LPCTSTR devName) {
    static const wchar_t* const kWords[] = {L"QorFIX", L"Qor18FIX", L"Pimo18FIX", L"Zet18FIX"};
    return BeginsWithAny(devName, kWords);
}

bool IsZetModel(LPCTSTR devName) { return BeginsWith(devName, L"Zet"); }

bool IsDad800Model(LPCTSTR devName) {
    static const wchar_t* const kWords[] = {L"QorDAD800", L"Qor18DAD800", L"Pimo18DAD800"};
    return BeginsWithAny(devName, kWords);
}

bool IsPdaModel(LPCTSTR, LPCTSTR model) { return model && model[0] == L'S'; }

bool IsExModel(LPCTSTR devName, LPCTSTR model, LPCTSTR aSpec) {
    // model[0] is tested first so that model[1] is not read past the end of an empty code. A code
    // of "4E" is an EX variant; for series 18 aSpec is ignored.
    if (IsSeries18Model(devName)) return model && model[0] && model[1] == L'E';
    return aSpec && aSpec[0] == L'E';
}

int GetModelChannelCount(LPCTSTR, LPCTSTR model) {
    switch (model ? model[0] : L'\0') {
        case L'1': return 1;
        case L'4':
        case L'S': return 4;
        default: return 2;
    }
}

void GetBandwidthRange(LPCTSTR devName, int* minimum, int* maximum) {
    const bool wide = IsDad800Model(devName);
    if (minimum) *minimum = wide ? 3 : 2;
    if (maximum) *maximum = wide ? 22 : 15;
}

// Each bound belongs to the faster step: exactly 115200 gives 5, 230400 gives 10, and 460800 or
// more gives 20.
int GetMaxPdaRate(DWORD baudRate) {
    if (baudRate < 115200) return 2;
    if (baudRate < 230400) return 5;
    if (baudRate < 460800) return 10;
    return 20;
}

bool FormatFirmwareWord(const CAsciiLine& reply, int pos, CString& firmware) {
    // Counts the blanks in front of the word, so that the width read below covers them as well as
    // the digits.
    int digits = 0;
    while (pos + digits < reply.Length() && reply.At(pos + digits) == ' ') ++digits;
    const char first = reply.At(pos + digits);
    const bool hex = (first >= '0' && first <= '9') || (first >= 'A' && first <= 'F') || (first >= 'a' && first <= 'f');
    if (!hex) return false;
    // Eight digits are the most a 32-bit word holds; the word has four.
    const unsigned word = reply.Hex(pos, digits + 8);
    // Both halves stay hexadecimal: the word 0x0112 becomes "1.12" and 0x0105 becomes "1.05".
    firmware.Format(L"%X.%02X", word / 256, word % 256);
    return true;
}

bool DecodeLampHours(const CAsciiLine& reply, double* hours) {
    int hundredths = 0;
    // The length is tested before any position is read. Digits 012345 give 12345 hundredths, that
    // is 123.45 hours; on failure `hours` is left untouched, and on success it may be null.
    if (reply.Length() < 14 || reply.At(3) != 'L' || reply.At(6) != 'H' || !reply.ReadPaddedDec(7, 6, &hundredths))
        return false;
    if (hours) *hours = hundredths * 0.01;
    return true;
}

CString ExtendedNameOrDeviceType(const CString& extendedName, const CString& devName) {
    // Lower-case letters come after "Z", so a name beginning with one is replaced too.
    if (extendedName.IsEmpty() || extendedName[0] < L'0' || extendedName[0] > L'Z') return devName;
    return extendedName;
}
