#include "Pemra_FRCEvents.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "Device.h"
#include "ModuleText.h"
#include "PemraProtocol.h"
#include "PemraTexts.h"
#include "pemra_worker_ids.h"

void CPemra_FRCEventQueue::Append(const FRCEvent& event) {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Events.push_back(event);
}

bool CPemra_FRCEventQueue::PeekOldest(FRCEvent& event) const {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_Events.empty()) return false;
    event = m_Events.front();
    return true;
}

void CPemra_FRCEventQueue::RemoveOldest() {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (!m_Events.empty()) m_Events.pop_front();
}

void CPemra_FRCEventQueue::Clear() {
    std::lock_guard<std::mutex> sending(m_SendLock);
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Events.clear();
    m_bHeld = m_bOldestSent = false;
}

int CPemra_FRCEventQueue::GetCount() const {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return static_cast<int>(m_Events.size());
}

int CPemra_FRCEventQueue::SendDue(double now, const Sender& send, const FailureSink& failed, const Away& away,
                                  const FailureSink& closed, const Back& back) {
    // The worker and the station's method-length poll both send: without the
    // send lock, both could peek the same event and send it twice, and the
    // second removal would then drop the next event unsent.
    std::lock_guard<std::mutex> sending(m_SendLock);
    if (away && away()) {
        m_bHeld = true;
        return GetCount();
    }
    FRCEvent event;
    if (m_bHeld) {
        const bool sent = m_bOldestSent && PeekOldest(event);
        const int verdict = back ? back(sent ? &event : nullptr) : Heard;
        if (verdict == NotHeard) return GetCount();
        m_bHeld = false;
        if (verdict == CarriedOut && sent) {
            RemoveOldest();
            m_bOldestSent = false;
        }
    }
    // Late or held, an event that would open a part after its window closed
    // goes nowhere: the part is told, not collected late.
    DropClosedWindowsLocked(now, closed);
    while (PeekOldest(event) && event.time <= now) {
        if (away && away()) {
            m_bHeld = true;
            break;
        }
        const bool taken = send(event);
        if (!taken && away && away()) {
            m_bHeld = m_bOldestSent = true;
            break;
        }
        RemoveOldest();
        m_bOldestSent = false;
        if (!taken && failed) failed(event);
    }
    return GetCount();
}

int CPemra_FRCEventQueue::DropClosedWindows(double now, const FailureSink& closed) {
    std::lock_guard<std::mutex> sending(m_SendLock);
    return DropClosedWindowsLocked(now, closed);
}

int CPemra_FRCEventQueue::DropClosedWindowsLocked(double now, const FailureSink& closed) {
    std::vector<FRCEvent> dropped;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        std::size_t due = 0;
        while (due < m_Events.size() && m_Events[due].time <= now) ++due;
        auto opensPart = [](const FRCEvent& e) {
            return e.portion >= 0 && (e.kind == FRCEvent::EventCollect || e.kind == FRCEvent::EventTube);
        };
        // Whether an event after index `i` and before `due` ends the part
        // that event `i` opens: the valve to waste, the stop, or the needle
        // moving on with another part.
        auto endedAfter = [&](std::size_t i) {
            for (std::size_t j = i + 1; j < due; ++j) {
                const FRCEvent& e = m_Events[j];
                if (e.kind == FRCEvent::EventWaste || e.kind == FRCEvent::EventStop) return true;
                if (e.kind == FRCEvent::EventTube && e.portion >= 0 && e.portion != m_Events[i].portion) return true;
            }
            return false;
        };
        for (std::size_t i = 0; i < due;) {
            if (!opensPart(m_Events[i]) || !endedAfter(i)) {
                ++i;
                continue;
            }
            dropped.push_back(m_Events[i]);
            if (i == 0) m_bOldestSent = false;
            m_Events.erase(m_Events.begin() + static_cast<std::ptrdiff_t>(i));
            --due;
        }
    }
    if (closed)
        for (const FRCEvent& event : dropped) closed(event);
    return static_cast<int>(dropped.size());
}

std::vector<FRCEvent> CPemra_FRCEventQueue::TakeAll(bool* held, bool* oldestSent) {
    std::lock_guard<std::mutex> sending(m_SendLock);
    std::lock_guard<std::mutex> lock(m_QueueLock);
    std::vector<FRCEvent> taken(m_Events.begin(), m_Events.end());
    m_Events.clear();
    if (held) *held = m_bHeld;
    if (oldestSent) *oldestSent = m_bHeld && m_bOldestSent;
    m_bHeld = m_bOldestSent = false;
    return taken;
}

bool PemraGradientFlowAt(const PemraGradientPoint* points, int count, double t, double& flow) {
    if (!points || count <= 0) return false;
    const PemraGradientPoint& last = points[count - 1];
    if (last.time < t) {
        flow = last.flow;
        return true;
    }
    int after = 0;
    while (after < count && !(points[after].time > t)) ++after;
    if (after == count) {
        flow = last.flow;
    } else if (after == 0) {
        flow = 0.0;
    } else {
        const PemraGradientPoint& a = points[after - 1];
        const PemraGradientPoint& b = points[after];
        if (std::fabs(b.time - a.time) <= 1e-6)
            flow = b.flow;
        else
            flow = a.flow + (b.flow - a.flow) * (t - a.time) / (b.time - a.time);
    }
    return true;
}

namespace {
bool SendOnce(CPemraProtocol& protocol, const FRCEvent& event) {
    switch (event.kind) {
        case FRCEvent::EventStop:
            return protocol.StopRun();
        case FRCEvent::EventCollect:
            return protocol.SetValve(true);
        case FRCEvent::EventWaste:
            return protocol.SetValve(false);
        case FRCEvent::EventTube:
            if (event.tube < 1 || event.tube > 0xFFFF) return false;
            return protocol.MoveToTube(static_cast<WORD>(event.tube));
        default:
            return false;
    }
}
}  // namespace

bool PemraSendEvent(CPemraProtocol& protocol, const FRCEvent& event, bool* silent,
                    const std::function<bool()>& givingUp) {
    if (silent) *silent = false;
    // A collector that was still moving, or a reply lost on the line: one
    // more try, before the fraction ends up where the table does not say.
    if (SendOnce(protocol, event)) return true;
    const bool lost = protocol.LastUnanswered();
    if (lost && givingUp && givingUp()) return false;
    if (lost && (event.kind == FRCEvent::EventCollect || event.kind == FRCEvent::EventWaste)) {
        // Only the answer may have been lost: a valve that already stands as
        // asked took the command, and the try that went is the one that
        // counts (a second one would be answered later than the valve moved).
        PEMRA_STATUS status;
        const bool read = protocol.ReadStatus(status);
        if (read && IsCollectingFlag(status.ValveFlags) == (event.kind == FRCEvent::EventCollect)) return true;
        // Not even the question answered: the collector fell silent.
        if (!read && silent) *silent = true;
    }
    if (SendOnce(protocol, event)) return true;
    // A refusal right after a lost reply comes from a collector that is back
    // and busy with what the line held back (the lost try among it): it is
    // no answer to this command yet, which goes once more when it is ready.
    return lost && !protocol.LastUnanswered() && SendOnce(protocol, event);
}

// The collector's own error severity (PemraTexts.h): a lost valve or tube
// command is as grave as an instrument error.
constexpr long kEventFailureSeverity = 0;

void PemraReportEventFailure(CDevice* device, const FRCEvent& event) {
    if (!device) return;
    switch (event.kind) {
        case FRCEvent::EventStop:
            device->ReportDeviceErrorF(kEventFailureSeverity, PEMRA_CMD_STOP_RUN,
                                       LoadModuleText(IDS_PEMRA_STOP_REFUSED), event.time);
            break;
        case FRCEvent::EventCollect:
        case FRCEvent::EventWaste:
            device->ReportDeviceErrorF(
                kEventFailureSeverity, PEMRA_CMD_SET_VALVE, LoadModuleText(IDS_PEMRA_VALVE_REFUSED),
                LoadModuleText(event.kind == FRCEvent::EventCollect ? IDS_PEMRA_VALVE_COLLECT : IDS_PEMRA_VALVE_WASTE)
                    .GetString(),
                event.time, event.tube);
            break;
        default:
            device->ReportDeviceErrorF(kEventFailureSeverity, PEMRA_CMD_MOVE_TO_TUBE,
                                       LoadModuleText(IDS_PEMRA_MOVE_REFUSED), event.tube, event.time);
            break;
    }
}
