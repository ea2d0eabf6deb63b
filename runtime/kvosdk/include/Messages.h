// Operator messages and audit events that module code reports by string
// id: the runtime loads the text through the resource chain (the module's
// own strings first), formats it and hands it to the device or subdevice,
// which passes it to the station and the runtime's message log once, in the
// order written.
#pragma once

#include "SDKFunctions.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CDevice;
class CSubDevice;

// A message object built for a device and given the message:
//     KvoDeviceMessage msg(pSubDevice->GetDevice());
//     msg.Report(13, 0, 0, IDS_RATE_CHANGED, oldRate, newRate, L"Hz");
// Kind 13 is the method-change audit of the property controls.
class KVO_API KvoDeviceMessage {
public:
    explicit KvoDeviceMessage(CDevice* device) : m_pDevice(device) {}
    KvoDeviceMessage(const KvoDeviceMessage&) = delete;
    KvoDeviceMessage& operator=(const KvoDeviceMessage&) = delete;

    // Loads string `id` (current module, then the runtimes), formats it with
    // the arguments (MSVC conventions) and reports it as a device message of
    // `kind`. FALSE, with an assertion report, without a device or when no
    // library has the string (nothing is reported then).
    template <class... A>
    BOOL Report(long kind, long reserved1, long reserved2, UINT id, const A&... args) {
        return ReportRaw(kind, reserved1, reserved2, id, kvo::win::detail::formatArg(args)...);
    }
    BOOL ReportRaw(long kind, long reserved1, long reserved2, UINT id, ...);

    // The text of the last report (empty before one).
    const CString& GetText() const { return m_strText; }

private:
    CDevice* m_pDevice;
    CString m_strText;
};

// An event of the subdevice by string id (kind 3: an operator action during
// a run, such as a manual autozero), recorded for the running analysis.
KVO_API BOOL KvoReportSubDeviceEvent(CSubDevice* subDevice, long kind, long reserved1, long reserved2, UINT id);
// The same with the short argument list of the later modules.
KVO_API BOOL KvoReportSubDeviceMessage(CSubDevice* subDevice, long kind, UINT id);
