/*
 * Turns an HRESULT into readable text for the station's messages. Both public functions go through
 * lookup, which searches fixed tables of full codes and, for results of a registration, a smaller
 * table first. hresultText goes further when lookup finds nothing: it unwraps Win32 errors, and
 * failing that describes the code by its bits, so it has an answer for any value.
 */
#include "kvo/station/hresult_text.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kvo::station {

namespace {

// In the first two tables value is the whole HRESULT; in kWin32Codes it is the bare Win32 error
// number, so that table must be searched with the unwrapped code.
struct KnownCode {
    std::uint32_t value;
    std::string_view name;
    std::string_view meaning;
};

// The codes a module's entry points, class objects and type-library
// registration answer.
constexpr std::array kGeneralCodes{
    KnownCode{0x00000000u, "S_OK", "success"},
    KnownCode{0x00000001u, "S_FALSE", "success, answer no"},
    KnownCode{0x80004001u, "E_NOTIMPL", "not implemented"},
    KnownCode{0x80004002u, "E_NOINTERFACE", "interface not supported"},
    KnownCode{0x80004003u, "E_POINTER", "invalid pointer"},
    KnownCode{0x80004004u, "E_ABORT", "operation aborted"},
    KnownCode{0x80004005u, "E_FAIL", "unspecified failure"},
    KnownCode{0x8000FFFFu, "E_UNEXPECTED", "unexpected failure"},
    KnownCode{0x80070005u, "E_ACCESSDENIED", "access denied"},
    KnownCode{0x80070006u, "E_HANDLE", "invalid handle"},
    KnownCode{0x8007000Eu, "E_OUTOFMEMORY", "out of memory"},
    KnownCode{0x80070057u, "E_INVALIDARG", "invalid argument"},
    KnownCode{0x80020009u, "DISP_E_EXCEPTION", "exception occurred (bad registry script?)"},
    KnownCode{0x80028018u, "TYPE_E_INVDATAREAD", "type library data could not be read"},
    KnownCode{0x80028019u, "TYPE_E_UNSUPFORMAT", "type library in an unsupported format"},
    KnownCode{0x8002801Cu, "TYPE_E_REGISTRYACCESS", "type library registration could not access the registry"},
    KnownCode{0x8002801Du, "TYPE_E_LIBNOTREGISTERED", "type library not registered"},
    KnownCode{0x80028029u, "TYPE_E_INVALIDSTATE", "type library in an invalid state"},
    KnownCode{0x8002802Bu, "TYPE_E_ELEMENTNOTFOUND", "element not found in the type library"},
    KnownCode{0x80028CA2u, "TYPE_E_IOERROR", "type library could not be read"},
    KnownCode{0x80029C4Au, "TYPE_E_CANTLOADLIBRARY", "type library could not be loaded"},
    KnownCode{0x80040110u, "CLASS_E_NOAGGREGATION", "class does not support aggregation"},
    KnownCode{0x80040111u, "CLASS_E_CLASSNOTAVAILABLE", "class not offered by this module"},
    KnownCode{0x80040150u, "REGDB_E_READREGDB", "could not read the registry"},
    KnownCode{0x80040151u, "REGDB_E_WRITEREGDB", "could not write the registry"},
    KnownCode{0x80040154u, "REGDB_E_CLASSNOTREG", "class not registered"},
    KnownCode{0x800401F0u, "CO_E_NOTINITIALIZED", "COM not initialised"},
    KnownCode{0x80040200u, "CONNECT_E_NOCONNECTION", "no such connection"},
    KnownCode{0x80040201u, "CONNECT_E_ADVISELIMIT", "connection limit reached"},
    KnownCode{0x80040202u, "CONNECT_E_CANNOTCONNECT", "sink does not offer the event interface"},
};

// These two values also stand in kGeneralCodes under CONNECT_E_ names. They mean something else
// when a registration returns them, hence a table of their own.
constexpr std::array kRegistrationCodes{
    KnownCode{0x80040200u, "SELFREG_E_TYPELIB", "type library could not be registered"},
    KnownCode{0x80040201u, "SELFREG_E_CLASS", "class could not be registered"},
};

// Win32 errors that reach the station wrapped in an HRESULT (0x8007xxxx).
constexpr std::array kWin32Codes{
    KnownCode{2, "ERROR_FILE_NOT_FOUND", "file not found"},
    KnownCode{3, "ERROR_PATH_NOT_FOUND", "path not found"},
    KnownCode{126, "ERROR_MOD_NOT_FOUND", "module not found"},
    KnownCode{127, "ERROR_PROC_NOT_FOUND", "entry point not found"},
    KnownCode{1010, "ERROR_BADKEY", "registry key invalid"},
    KnownCode{1020, "ERROR_KEY_HAS_CHILDREN", "registry key has subkeys"},
    KnownCode{1114, "ERROR_DLL_INIT_FAILED", "module start-up failed"},
};

// Returns a pointer into the table, or null if the value is not there. The tables are constants of
// the program, so the pointer stays valid.
template <class Table>
const KnownCode* find(const Table& table, std::uint32_t value) {
    for (const KnownCode& code : table)
        if (code.value == value) return &code;
    return nullptr;
}

// The source settles shared values: 0x80040200 is SELFREG_E_TYPELIB from a registration and
// CONNECT_E_NOCONNECTION otherwise. A registration code missing from the small table falls through
// to the general one.
const KnownCode* lookup(std::uint32_t value, ResultSource source) {
    if (source == ResultSource::Registration)
        if (const KnownCode* code = find(kRegistrationCodes, value)) return code;
    return find(kGeneralCodes, value);
}

}  // namespace

// Empty when lookup does not know the code. Wrapped Win32 errors are not unwrapped here:
// 0x80070002 gives an empty name, though hresultText calls it ERROR_FILE_NOT_FOUND.
std::string hresultName(std::int32_t hr, ResultSource source) {
    const KnownCode* code = lookup(static_cast<std::uint32_t>(hr), source);
    return code ? std::string(code->name) : std::string();
}

std::string hresultText(std::int32_t hr, ResultSource source) {
    // Unsigned, so that the masks, the shift and the hex output work on the plain bits:
    // -2147467259 becomes 0x80004005.
    const auto value = static_cast<std::uint32_t>(hr);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", value);
    std::string text = hex;
    text += " (";
    // Asked before the Win32 branch, so 0x80070005 reads E_ACCESSDENIED and not "Win32 error 5".
    if (const KnownCode* code = lookup(value, source)) {
        text += code->name;
        text += ": ";
        text += code->meaning;
    } else if ((value & 0xFFFF0000u) == 0x80070000u) {
        // The low 16 bits are the Win32 error: 0x8007007E gives 126, ERROR_MOD_NOT_FOUND.
        const std::uint32_t win32 = value & 0xFFFFu;
        if (const KnownCode* code = find(kWin32Codes, win32)) {
            text += code->name;
            text += ": ";
            text += code->meaning;
        } else {
            text += "Win32 error " + std::to_string(win32);
        }
    } else if (value & 0x80000000u) {
        // The mask drops the failure bit from the facility: 0x80040155 reads "failure, facility 4
        // code 341".
        text += "failure, facility " + std::to_string((value >> 16) & 0x1FFFu) + " code " +
                std::to_string(value & 0xFFFFu);
    } else {
        // The top bit is clear, so the call succeeded with a code the tables do not list, such as
        // 0x00000002.
        text += "success code";
    }
    text += ")";
    return text;
}

}  // namespace kvo::station
