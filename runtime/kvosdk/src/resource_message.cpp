/*
 * Appends a formatted string-table message to a text the caller may already have begun, putting a
 * numbered placeholder there and raising an assertion when the id cannot be loaded.
 */
#include <cstdarg>
#include <string>

#include "SDKFunctions.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/resource.h"
#include "kvobase.h"

BOOL KvoAppendResourceMessageRaw(CString& text, HINSTANCE module, LPCTSTR separator, UINT id, ...) {
    if (!module) module = AfxGetResourceHandle();
    std::wstring format;
    const bool found = kvo::res::loadString(module, id, format);

    CString message;
    if (found) {
        va_list args;
        va_start(args, id);
        message.FormatV(format.c_str(), args);
        va_end(args);
    } else {
        message.Format(L"Message %u", id);
        CString report;
        report.Format(L"string %u is in no library of the resource chain", id);
        KVO_ASSERT_MSG(found, report.GetString());
    }

    // The separator goes only between two parts, so an empty text starts directly with the
    // message.
    if (!text.IsEmpty() && separator) text += separator;
    text += message;
    return found ? TRUE : FALSE;
}
