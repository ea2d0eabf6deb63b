/*
 * Builds the one-row report of a signal from the device the station lends for the print.
 * PreparePrinting takes the framework's checks, the device lock, the signal's record, the table
 * and the title row in that order, and a failed check, record or table ends it with false. The
 * record getters go through the same lent device and give null without one.
 */
#include "RiloHID_SignalAuxiliaryPrint.h"

#include <optional>

#include "ModuleText.h"
#include "RiloHIDDevice.h"
#include "RiloHIDROConfig.h"
#include "RiloHIDRWConfig.h"
#include "afxmt.h"
#include "kvobase.h"
#include "rilohid_texts.h"

namespace {
// The title's share of the page's width.
constexpr int kTitleShare = 100;
}  // namespace

CSubDeviceRWConfig* CRiloHID_SignalAuxiliaryPrint::GetSubDeviceRWConfig() {
    auto* device = dynamic_cast<CRiloHIDDevice*>(GetPrintDevice());
    CRiloHIDRWConfig* rw = device ? device->GetRiloRWConfig() : nullptr;
    return rw ? ChannelRecord(rw->m_RILOHID_SignalAuxiliaryConfig) : nullptr;
}

CSubDeviceROConfig* CRiloHID_SignalAuxiliaryPrint::GetSubDeviceROConfig() {
    auto* device = dynamic_cast<CRiloHIDDevice*>(GetPrintDevice());
    CRiloHIDROConfig* ro = device ? device->GetRiloROConfig() : nullptr;
    return ro ? ChannelRecord(ro->m_RILOHID_SignalAuxiliaryConfig) : nullptr;
}

bool CRiloHID_SignalAuxiliaryPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo)) return false;
    // The station lends the device under its lock; holding the (recursive)
    // lock keeps the records still while the title copies them.
    std::optional<CSingleLock> deviceLock;
    auto* device = dynamic_cast<CRiloHIDDevice*>(GetPrintDevice());
    // Skipped when there is no device to lock; once taken, the lock is held until the method
    // returns, past the last use of the records.
    if (device) deviceLock.emplace(device->GetLock(), TRUE);
    CSubDeviceRWConfig* signal = GetSubDeviceRWConfig();
    if (!signal) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    if (!MakeTable(kSource, __LINE__)) return false;
    CString title = LoadModuleText(IDS_RILOHID_MODEL_NAME, L"RiloHID") + L" - " + signal->m_strName;
    const CRiloHIDROConfig* ro = device ? device->GetRiloROConfig() : nullptr;
    // With the fallback texts, a signal named "Input Signal" and serial number 0042 give "RiloHID
    // - Input Signal, SN 0042"; without a serial number the title ends after the name.
    if (ro && !ro->m_strSerialNumber.IsEmpty()) {
        CString serial;
        serial.Format(LoadModuleText(IDS_RILOHID_TEXT_SERIAL, L"SN %s"), ro->m_strSerialNumber.GetString());
        title += L", " + serial;
    }
    AddRow({CPrintGridCell(kTitleShare, FORMAT_TITLE, title)});
    return true;
}
