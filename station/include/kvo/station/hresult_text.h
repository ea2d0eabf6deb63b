// Result codes as the station prints them.
#pragma once

#include <cstdint>
#include <string>

namespace kvo::station {

// Interface-specific codes (facility ITF) mean different things depending
// on who answered: 0x80040200 is SELFREG_E_TYPELIB from a registration
// entry point and CONNECT_E_NOCONNECTION from a connection point.
enum class ResultSource {
    General,
    Registration,  // DllRegisterServer / DllUnregisterServer
};

// "0x80004005 (E_FAIL: unspecified failure)". Codes without a name of their
// own say what they are: a Win32 error wrapped in an HRESULT, or an unknown
// success or failure.
std::string hresultText(std::int32_t hr, ResultSource source = ResultSource::General);

// The name alone ("E_FAIL"), or an empty string for a code we do not know.
std::string hresultName(std::int32_t hr, ResultSource source = ResultSource::General);

}  // namespace kvo::station
