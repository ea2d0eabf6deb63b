/*
 * Formats resource strings into messages for a device, and passes messages for a subdevice on to
 * that subdevice.
 */
#include <cstdarg>
#include <string>

#include "Device.h"
#include "Messages.h"
#include "SubDevice.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/resource.h"
#include "kvobase.h"

BOOL KvoDeviceMessage::ReportRaw(long kind, long, long, UINT id, ...) {
    if (!KVO_ASSERT(m_pDevice)) return FALSE;
    std::wstring format;
    // The string is looked up in the module that is current for the calling thread, so the module
    // owning the id must be current here.
    if (!kvo::base::checkAssert(kvo::res::loadString(AfxGetResourceHandle(), id, format), __FILE__, __LINE__,
                                L"string of the message", nullptr))
        return FALSE;
    va_list args;
    va_start(args, id);
    // The caller's arguments must match the loaded string's placeholders in number and type.
    m_strText.FormatV(format.c_str(), args);
    va_end(args);
    m_pDevice->ReportDeviceMessage(kind, m_strText);
    return TRUE;
}

BOOL KvoReportSubDeviceEvent(CSubDevice* subDevice, long kind, long reserved1, long reserved2, UINT id) {
    if (!KVO_ASSERT(subDevice)) return FALSE;
    subDevice->ReportMessage(kind, reserved1, reserved2, id);
    return TRUE;
}

BOOL KvoReportSubDeviceMessage(CSubDevice* subDevice, long kind, UINT id) {
    return KvoReportSubDeviceEvent(subDevice, kind, 0, 0, id);
}
