// COrvexDADProtocol's spectrum stream: the lines the detector sends by itself,
// taken by the device's stream and handed to the subdevices at their places,
// and the begin and end of acquisition that want and stop the stream.
#include "CtrlApp.h"
#include "Device.h"
#include "OrvexDADProtocol.h"
#include "afxwin.h"
#include "kvobase.h"
#include "orvexdad_stream.h"

namespace {

// Severity of a warning in the station's error events.
constexpr long kSeverityWarning = 5;

}  // namespace

bool COrvexDADProtocol::ParseStream(int) {
    if (IsDemoMode()) return true;
    IOrvexDADDeviceSite* site = Site("pD");
    if (!site) return false;
    int length = 0;
    const BYTE* line = PrepareReceivedFrame(&length);
    COrvexDADStream& stream = site->GetOrvexDADStream();
    stream.Take(line, length, m_Packet);
    if (m_Packet.outcome == OrvexDADStreamPacket::DROPPED) {
        // Lost data are told, whether or not the lost line had a place in the
        // recording: the station's log shows how often the line was damaged.
        const UINT id = m_Packet.gap ? IDS_ORVEXDAD_LINE_DROPPED : IDS_ORVEXDAD_LINE_SKIPPED;
        CString format, text;
        format.LoadString(AfxGetInstanceHandle(), id);
        text.Format(format, stream.GetDroppedCount());
        GetDevice()->ReportDeviceError(kSeverityWarning, id, text);
    }
    if (m_Packet.due) site->DeliverStreamPacket(m_Packet);
    return true;
}

bool COrvexDADProtocol::OpenStream(int) {
    IOrvexDADDeviceSite* site = Site("pD");
    if (!site) return false;
    if (IsDemoMode()) {
        site->StoreDemoIdentity(nullptr);
        return true;
    }
    SetScanWindowOrTell();
    site->GetOrvexDADStream().SetStreamEnabled(true);
    return true;
}

bool COrvexDADProtocol::CloseStream(int) {
    if (IsDemoMode()) return true;
    if (IOrvexDADDeviceSite* site = Site("pD")) {
        site->GetOrvexDADStream().SetStreamEnabled(false);
        site->FlushStreamPlaces();
    }
    return SetStreaming(false);
}
