// COrvexDADProtocol's spectrum stream: the lines the detector sends by itself,
// taken by the device's stream and handed to the subdevices at their places,
// and the begin and end of acquisition that want and stop the stream.
#include <memory>

#include "CtrlApp.h"
#include "HiResTimer.h"
#include "Device.h"
#include "OrvexDADProtocol.h"
#include "afxwin.h"
#include "kvobase.h"
#include "orvexdad_stream.h"

namespace {

// Severity of a warning in the station's error events.
constexpr long kSeverityWarning = 5;

}  // namespace

double IOrvexDADDeviceSite::StreamNowMs() { return GetHiResTimeMs(); }

void COrvexDADProtocol::ReportStreamLine(COrvexDADStream& stream, const OrvexDADStreamPacket& packet) {
    auto report = [&](UINT id, unsigned count) {
        CString format, text;
        format.LoadString(AfxGetInstanceHandle(), id);
        text.Format(format, count);
        GetDevice()->ReportDeviceError(kSeverityWarning, id, text);
    };
    // Lost data are told, whether or not the lost line had a place in the
    // recording: the station's log shows how often the line was damaged.
    const unsigned damaged = stream.GetDroppedCount() - stream.GetJunkCount();
    if (packet.held == OrvexDADStreamPacket::DROPPED)
        report(packet.heldDue ? IDS_ORVEXDAD_LINE_DROPPED : IDS_ORVEXDAD_LINE_SKIPPED, damaged);
    if (packet.held == OrvexDADStreamPacket::JUNK || packet.outcome == OrvexDADStreamPacket::JUNK)
        report(IDS_ORVEXDAD_LINE_JUNK, stream.GetJunkCount());
    if (packet.outcome == OrvexDADStreamPacket::REFUSED)
        report(packet.gap ? IDS_ORVEXDAD_LINE_REFUSED : IDS_ORVEXDAD_LINE_REFUSED_SKIPPED, stream.GetRefusedCount());
}

void COrvexDADProtocol::DeliverHeld(IOrvexDADDeviceSite& site, const OrvexDADStreamPacket& packet) {
    if (packet.held != OrvexDADStreamPacket::DROPPED || !packet.heldDue) return;
    // Rare, and called from the receive thread and the closing one: a
    // packet of its own each time.
    auto gap = std::make_unique<OrvexDADStreamPacket>();
    gap->outcome = OrvexDADStreamPacket::DROPPED;
    gap->due = gap->gap = true;
    site.DeliverStreamPacket(*gap, packet.heldMs);
}

bool COrvexDADProtocol::ParseStream(int) {
    if (IsDemoMode()) return true;
    IOrvexDADDeviceSite* site = Site("pD");
    if (!site) return false;
    int length = 0;
    const BYTE* line = PrepareReceivedFrame(&length);
    COrvexDADStream& stream = site->GetOrvexDADStream();
    const double nowMs = site->StreamNowMs();
    stream.Take(line, length, nowMs, m_Packet);
    ReportStreamLine(stream, m_Packet);
    // The held line's place comes before this line's.
    DeliverHeld(*site, m_Packet);
    if (m_Packet.due) site->DeliverStreamPacket(m_Packet, nowMs);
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
        COrvexDADStream& stream = site->GetOrvexDADStream();
        stream.SetStreamEnabled(false);
        // A dropped line still held kept the pace of the one before it.
        auto settled = std::make_unique<OrvexDADStreamPacket>();
        if (stream.Settle(*settled)) {
            ReportStreamLine(stream, *settled);
            DeliverHeld(*site, *settled);
        }
        site->FlushStreamPlaces();
    }
    return SetStreaming(false);
}
