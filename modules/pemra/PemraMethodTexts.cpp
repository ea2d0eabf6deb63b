#include "PemraMethodTexts.h"

#include "PemraTexts.h"

CString PemraChoiceText(const UINT* ids, std::size_t count, int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= count) return CString();
    return LoadPemraText(ids[value]);
}
