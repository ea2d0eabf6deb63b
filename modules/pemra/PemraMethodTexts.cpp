/*
 * Turns stored field values into display text, checking the index against its list before reading,
 * so a value outside it yields empty text or "---".
 */
#include "PemraMethodTexts.h"

#include "PemraTexts.h"

CString PemraChoiceText(const UINT* ids, std::size_t count, int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= count) return CString();
    return LoadPemraText(ids[value]);
}

CString PemraBrightnessText(int index) {
    CString text;
    // Index 2 gives "3 (37.5%)".
    if (index >= 0 && index < kPemraBrightnessLevels) text.Format(L"%d (%g%%)", index + 1, (index + 1) * 12.5);
    return text;
}

CString PemraSignalName(const std::vector<CString>& names, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return CString(L"---");
    return names[static_cast<std::size_t>(index)];
}
