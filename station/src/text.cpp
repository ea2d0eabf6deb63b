#include "kvo/station/text.h"

#include "kvo/win/codepage.h"

namespace kvo::station {

std::wstring widen(std::string_view utf8) { return kvo::win::fromUtf8(utf8); }

std::string narrow(std::wstring_view wide) { return kvo::win::toUtf8(wide); }

}  // namespace kvo::station
