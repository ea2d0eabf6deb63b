/*
 * Checks how result codes are turned into a name and into a printed line. The same number can mean
 * different things depending on where it came from, so both functions take a ResultSource beside
 * the code. The first test goes through the names and the second through whole lines, including
 * codes that have no name.
 */
#include "kvo/station/hresult_text.h"

#include <gtest/gtest.h>

#include "kvo/win/error.h"

namespace kvo::station {
namespace {

// The names come from the platform's constants, so a wrong value in the
// station's table shows up as a mismatch here.
TEST(HResultText, NamesMatchThePlatformConstants) {
    // The constants of one value under two names appear with the source that tells them apart,
    // such as CONNECT_E_NOCONNECTION under General and SELFREG_E_TYPELIB under Registration.
    const struct {
        HRESULT value;
        const char* name;
        ResultSource source;
    } cases[] = {
        {S_OK, "S_OK", ResultSource::General},
        {S_FALSE, "S_FALSE", ResultSource::General},
        {E_NOTIMPL, "E_NOTIMPL", ResultSource::General},
        {E_NOINTERFACE, "E_NOINTERFACE", ResultSource::General},
        {E_POINTER, "E_POINTER", ResultSource::General},
        {E_ABORT, "E_ABORT", ResultSource::General},
        {E_FAIL, "E_FAIL", ResultSource::General},
        {E_UNEXPECTED, "E_UNEXPECTED", ResultSource::General},
        {E_ACCESSDENIED, "E_ACCESSDENIED", ResultSource::General},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY", ResultSource::General},
        {E_INVALIDARG, "E_INVALIDARG", ResultSource::General},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", ResultSource::General},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", ResultSource::General},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", ResultSource::General},
        {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB", ResultSource::General},
        {CONNECT_E_NOCONNECTION, "CONNECT_E_NOCONNECTION", ResultSource::General},
        {CONNECT_E_CANNOTCONNECT, "CONNECT_E_CANNOTCONNECT", ResultSource::General},
        {CONNECT_E_ADVISELIMIT, "CONNECT_E_ADVISELIMIT", ResultSource::General},
        {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", ResultSource::General},
        {TYPE_E_REGISTRYACCESS, "TYPE_E_REGISTRYACCESS", ResultSource::General},
        {TYPE_E_CANTLOADLIBRARY, "TYPE_E_CANTLOADLIBRARY", ResultSource::General},
        {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED", ResultSource::General},
        {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB", ResultSource::Registration},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS", ResultSource::Registration},
        // Codes a registration entry point does not use keep their names there.
        {E_FAIL, "E_FAIL", ResultSource::Registration},
    };
    for (const auto& c : cases) {
        // Every row fails at the same statements, so the trace says which constant was at fault.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hresultName(c.value, c.source), c.name);
        // The printed line must carry the same name, which ties the two functions together.
        EXPECT_NE(hresultText(c.value, c.source).find(c.name), std::string::npos);
    }
}

TEST(HResultText, PrintsHexAndMeaning) {
    // Codes without a name are broken down as far as possible. Win32 error 1234 is 0x4D2 and
    // becomes 0x800704D2, from which the number is recovered; 0x8004ABCD gives facility 4 and code
    // 0xABCD, which is 43981. An unnamed success code is only called that.
    const struct {
        // HRESULT is a signed 32-bit type, so literals with the top bit set are cast to it.
        HRESULT value;
        ResultSource source;
        const char* text;
    } cases[] = {
        {S_OK, ResultSource::General, "0x00000000 (S_OK: success)"},
        {E_FAIL, ResultSource::General, "0x80004005 (E_FAIL: unspecified failure)"},
        {static_cast<HRESULT>(0x80040200), ResultSource::General,
         "0x80040200 (CONNECT_E_NOCONNECTION: no such connection)"},
        {static_cast<HRESULT>(0x80040200), ResultSource::Registration,
         "0x80040200 (SELFREG_E_TYPELIB: type library could not be registered)"},
        {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), ResultSource::General,
         "0x8007007F (ERROR_PROC_NOT_FOUND: entry point not found)"},
        {HRESULT_FROM_WIN32(ERROR_KEY_HAS_CHILDREN), ResultSource::Registration,
         "0x800703FC (ERROR_KEY_HAS_CHILDREN: registry key has subkeys)"},
        {HRESULT_FROM_WIN32(1234), ResultSource::General, "0x800704D2 (Win32 error 1234)"},
        {static_cast<HRESULT>(0x8004ABCD), ResultSource::General, "0x8004ABCD (failure, facility 4 code 43981)"},
        {static_cast<HRESULT>(0x00000002), ResultSource::General, "0x00000002 (success code)"},
    };
    for (const auto& c : cases) EXPECT_EQ(hresultText(c.value, c.source), c.text);
    // An unknown code has an empty name, though hresultText still describes it. The source is left
    // out here, so the default argument is used too.
    EXPECT_EQ(hresultName(static_cast<HRESULT>(0x8004ABCD)), "");
}

}  // namespace
}  // namespace kvo::station
