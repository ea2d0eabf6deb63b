/*
 * Records fraction collection for a subdevice: a start and the stop that follows it produce one
 * result row. The protocol class answers its requests from the subdevice's active state alone. One
 * lock guards the rows, start time, fraction name and input descriptors, while the fraction
 * number, vial, collecting flag and event type are atomics. Events need an order: PrepareEvents
 * clears the event type, a GetEventInfo call assigns it, and FireCollectionEvent uses it.
 */
#include "FRCSubDevice.h"

#include <cmath>

#include "kvobase.h"

// ---- CFRCProtocol -----------------------------------------------------------------------------

CFRCProtocol::CFRCProtocol(CSubDevice* subDevice) : CKindProtocolBase(subDevice) {}
CFRCProtocol::~CFRCProtocol() = default;

// A missing subdevice counts as inactive.
bool CFRCProtocol::IsSubDeviceActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsActive();
}

bool CFRCProtocol::RefreshIdentification(bool) { return IsSubDeviceActive(); }
bool CFRCProtocol::PrepareRun(bool, CBasePoolMethod* method) { return method && IsSubDeviceActive(); }
bool CFRCProtocol::QueryReady(bool) { return IsSubDeviceActive(); }
// The method is left untouched here and in the write below; success says only that the subdevice
// is active.
bool CFRCProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod*) { return IsSubDeviceActive(); }
bool CFRCProtocol::WriteMethodToInstrument(bool, CBasePoolMethod*) { return IsSubDeviceActive(); }
bool CFRCProtocol::CheckAvailable(int) { return IsSubDeviceActive(); }
bool CFRCProtocol::CheckReady() { return IsSubDeviceActive(); }
bool CFRCProtocol::CheckConnected() { return IsSubDeviceActive(); }

// ---- CFRCSubDevice ---------------------------------------------------------------------------

CFRCSubDevice::CFRCSubDevice() = default;
CFRCSubDevice::~CFRCSubDevice() = default;

bool CFRCSubDevice::StartCollecting() {
    const double now = GetRunTime();
    std::lock_guard g(m_Lock);
    // A start during a running fraction is refused, so its start time and number stay as they
    // were.
    if (m_bCollecting.load()) return false;
    m_dStartTime = now;
    ++m_nFractionNumber;
    m_bCollecting.store(true);
    return true;
}

bool CFRCSubDevice::StopCollecting() {
    const double now = GetRunTime();
    double flow = 0.0;
    // A flow that is unknown, not finite, zero or negative makes the row's volume 0; the row is
    // still written.
    const bool knowFlow = GetCollectionFlow(flow) && std::isfinite(flow) && flow > 0.0;
    {
        std::lock_guard g(m_Lock);
        if (!m_bCollecting.load()) return false;
        CFRCResultTableRow row;
        row.m_nNumber = m_nFractionNumber.load();
        // The vial is taken at the stop, so one set during the fraction is the one recorded.
        row.m_nVial = m_nVial.load();
        row.m_dStart = m_dStartTime;
        // If the run clock went back, say from 12.0 to 0.5, the stop is held at 12.0, so neither
        // duration nor volume turns negative.
        row.m_dStop = now < m_dStartTime ? m_dStartTime : now;
        // The flow must be per unit of run time: 2.0 from 3.0 to 3.5 gives 1.0.
        row.m_dVolume = knowFlow ? flow * (row.m_dStop - row.m_dStart) : 0.0;
        if (m_strFractionName.IsEmpty())
            row.m_strName.Format(L"Fraction %d", static_cast<int>(row.m_nNumber));
        else
            row.m_strName = m_strFractionName;
        m_Rows.push_back(row);
        m_bCollecting.store(false);
    }
    // Sent after the lock is released, so that whoever reacts by reading the rows is not held up
    // by this call.
    NotifyStateChanged();
    return true;
}

bool CFRCSubDevice::SetVial(long vial) {
    m_nVial.store(vial);
    return true;
}

bool CFRCSubDevice::SetLCMethod(CKeyNode*) { return true; }
bool CFRCSubDevice::CheckVial(long) { return true; }
bool CFRCSubDevice::GetCollectionFlow(double&) { return false; }

void CFRCSubDevice::SetFractionName(LPCTSTR name) {
    std::lock_guard g(m_Lock);
    m_strFractionName = name ? name : L"";
}

int CFRCSubDevice::GetResultRowCount() const {
    std::lock_guard g(m_Lock);
    return static_cast<int>(m_Rows.size());
}

bool CFRCSubDevice::GetResultRow(int index, CFRCResultTableRow& row) const {
    std::lock_guard g(m_Lock);
    if (index < 0 || index >= static_cast<int>(m_Rows.size())) return false;
    row = m_Rows[static_cast<std::size_t>(index)];
    return true;
}

// Hands out a copy, which the caller can walk while further fractions are added.
std::vector<CFRCResultTableRow> CFRCSubDevice::GetResultRows() const {
    std::lock_guard g(m_Lock);
    return m_Rows;
}

void CFRCSubDevice::AddResultRow(const CFRCResultTableRow& row) {
    std::lock_guard g(m_Lock);
    m_Rows.push_back(row);
}

// The fraction number is not reset, so the next fraction continues the count.
void CFRCSubDevice::RemoveAllResultRows() {
    std::lock_guard g(m_Lock);
    m_Rows.clear();
}

bool CFRCSubDevice::PrepareEvents() {
    // -1 marks the event type as unassigned, the state the second GetEventInfo waits for.
    m_nCollectEventType.store(-1);
    return true;
}

long CFRCSubDevice::GetEventCount() {
    return kBaseEventCount;
}

bool CFRCSubDevice::GetEventInfo(long index, CString& name, CString& description) {
    if (index != 0) return false;
    name = L"Fraction";
    description = L"Fraction collection";
    m_nCollectEventType.store(index);
    return true;
}

bool CFRCSubDevice::GetEventInfo(long index, long* eventId, CString& name) {
    long unnamed = -1;
    // Only the first index asked for after PrepareEvents wins: if 3 comes first, the type becomes
    // 3, and a later 4, or 3 again, gets an empty name and false.
    if (!m_nCollectEventType.compare_exchange_strong(unnamed, index)) {
        name.Empty();
        return false;
    }
    if (eventId) *eventId = kFractionEventId;
    name = L"Fraction";
    return true;
}

bool CFRCSubDevice::PrepareTables() {
    m_nFRCResultTable.store(-1);
    return true;
}

// Carries the number of the most recently started fraction, also after its stop.
void CFRCSubDevice::FireCollectionEvent(long id, double time, LPCTSTR remark, long flags, long colour) {
    FireEvent(m_nCollectEventType.load(), id, m_nFractionNumber.load(), time, remark, flags, colour);
}

bool CFRCSubDevice::SetInputDescriptor(int map, const CFRCInputDescriptor& descriptor) {
    if (map < 0 || map >= INPUT_MAPS) return false;
    std::lock_guard g(m_Lock);
    // A descriptor with an id already in this map replaces the earlier one.
    m_Inputs[map][descriptor.m_nID] = descriptor;
    return true;
}

// The output descriptor is written only when the id is found.
bool CFRCSubDevice::FindInputDescriptor(int map, long id, CFRCInputDescriptor& descriptor) const {
    if (map < 0 || map >= INPUT_MAPS) return false;
    std::lock_guard g(m_Lock);
    auto it = m_Inputs[map].find(id);
    if (it == m_Inputs[map].end()) return false;
    descriptor = it->second;
    return true;
}

std::vector<CFRCInputDescriptor> CFRCSubDevice::GetInputDescriptors(int map) const {
    std::vector<CFRCInputDescriptor> descriptors;
    if (map < 0 || map >= INPUT_MAPS) return descriptors;
    std::lock_guard g(m_Lock);
    descriptors.reserve(m_Inputs[map].size());
    for (const auto& [id, descriptor] : m_Inputs[map]) descriptors.push_back(descriptor);
    return descriptors;
}

void CFRCSubDevice::RemoveInputDescriptors(int map) {
    if (map < 0 || map >= INPUT_MAPS) return;
    std::lock_guard g(m_Lock);
    m_Inputs[map].clear();
}
