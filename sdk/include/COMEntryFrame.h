// The standard frame of every COM operation of a module that does work:
// the call runs in the module's own framework state and never leaves the
// module with an exception; it answers an HRESULT.
//
//     HRESULT SetRange(long DevNo, long ChannelNo, double Value) override {
//         SDK_PROLOGUE
//         ... checks, lookups, one call into the device model ...
//         SDK_EPILOGUE(L"COMPBDetector")
//     }
//
// The epilogue names the source the operation is written in; its reports
// carry that name and the epilogue's line. A runtime exception is first
// recorded by its ReportInfo, then shown (ReportError, through the window
// system's message box, which the station answers) and freed; a framework
// exception is shown and freed; anything else is an assertion report. Each
// ends the operation with E_FAIL. The operation's previous module state is
// back when it returns, by either way.
#pragma once

#include <cxxabi.h>

#include "COMFunctionGuard.h"
#include "SDKException.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/exception.h"
#include "kvobase.h"
#include "winuser.h"

namespace kvo::sdk::frame {

inline void reportSdkException(CSDKException* e, LPCTSTR source, int line) {
    if (e) e->ReportInfo();
    if (!e) {
        KvoAssertFailed(source, line, L"e");
        return;
    }
    e->ReportError(MB_OK, 0);
    e->Delete();
}

inline void reportFrameworkException(CException* e, LPCTSTR source, int line) {
    if (!e) {
        KvoAssertFailed(source, line, L"e");
        return;
    }
    e->ReportError(MB_OK, 0);
    e->Delete();
}

inline void reportUnknownException(LPCTSTR source, int line) {
    // The text (and its spelling) is what the station's logs are searched for.
    KvoAssertFailed(source, line, L"(\"Unexpected exception caugth in SDK EPILOGUE.\", false)");
}

}  // namespace kvo::sdk::frame

#define SDK_PROLOGUE                                 \
    AFX_MANAGE_STATE(AfxGetStaticModuleState());     \
    try {

// A thread being cancelled is let through: swallowing its unwind would
// abort the process.
#define SDK_EPILOGUE(source)                                                           \
    }                                                                                  \
    catch (abi::__forced_unwind&) {                                                    \
        throw;                                                                         \
    }                                                                                  \
    catch (CSDKException * _kvoSdkException) {                                         \
        ::kvo::sdk::frame::reportSdkException(_kvoSdkException, source, __LINE__);     \
        return E_FAIL;                                                                 \
    }                                                                                  \
    catch (CException * _kvoMfcException) {                                            \
        ::kvo::sdk::frame::reportFrameworkException(_kvoMfcException, source, __LINE__); \
        return E_FAIL;                                                                 \
    }                                                                                  \
    catch (...) {                                                                      \
        ::kvo::sdk::frame::reportUnknownException(source, __LINE__);                   \
        return E_FAIL;                                                                 \
    }
