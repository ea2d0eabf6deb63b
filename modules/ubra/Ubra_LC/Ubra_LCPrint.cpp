/*
 * Builds the rows of the pump's method report. Preparation first lets the shared table print
 * accept the job, then finds the method's pump part, copies the pump's facts under the device lock
 * and only then makes the table, so that a missing piece leaves no half-filled report. The title
 * row is written for both kinds of pump; the flow and limit rows follow for an auxiliary pump
 * alone.
 */
#include "Ubra_LCPrint.h"

#include <afxmt.h>

#include "Device.h"
#include "ModuleText.h"
#include "Ubra_LCMethodLimits.h"
#include "Ubra_LCRWConfig.h"
#include "Ubra_LCSpecificMethod.h"
#include "kvobase.h"
#include "ubra_method_ids.h"

namespace {

constexpr int kUbraPrintTitleKey = 10000;
constexpr int kUbraPrintShare = -1;

CString UbraPrintText(UINT id) { return LoadModuleText(id, L""); }

}  // namespace

CUbra_LCRWConfig* CUbra_LCPrint::GetUbraRecord() {
    auto* records = dynamic_cast<IUbraLCRecords*>(GetRWConfig());
    return records ? records->GetUbraLCRecord(m_nSubDeviceIndex) : nullptr;
}

CSubDeviceRWConfig* CUbra_LCPrint::GetSubDeviceRWConfig() { return GetUbraRecord(); }

CString CUbra_LCPrint::GetPrintName() const {
    CString name;
    // The station's text counts only when it was found and is not empty; otherwise the module's
    // own name is used, so the title is not left without one.
    if (GetPrintText(kUbraPrintTitleKey, name) && !name.IsEmpty()) return name;
    return UbraPrintText(IDS_UBRA_MODEL_NAME);
}

bool CUbra_LCPrint::ReadPrintFacts(UbraPrintFacts& facts) {
    CDevice* device = GetPrintDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const CUbra_LCRWConfig* record = GetUbraRecord();
    if (!record) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    facts.pumpName = record->m_strName;
    facts.auxPump = record->m_byAuxiliaryPump != 0;
    // A configuration that does not offer the serial number is no error: the serial stays empty
    // and the report is still printed.
    if (auto* ro = dynamic_cast<const IUbraROMethodSource*>(GetROConfig())) facts.serial = ro->GetUbraSerialNumber();
    return true;
}

bool CUbra_LCPrint::PreparePrinting(CPrintInfo* pInfo) {
    // Without a method the print is none of a method's: nothing to report.
    if (!CLCTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod || !GetPrintSource()) return false;
    const auto* specific = dynamic_cast<const CUbra_LCSpecificMethod*>(GetPrintSource()->GetSpecific());
    if (!specific) {
        KvoAssertFailed(kSource, __LINE__, L"pS");
        return false;
    }
    UbraPrintFacts facts;
    if (!ReadPrintFacts(facts)) return false;
    if (!MakeTable(kSource, __LINE__)) return false;

    CString title;
    // Both title texts take three strings in this order: print name, pump name, serial number. A
    // changed text in the string table must keep that number and order, because Format cannot
    // check its arguments.
    title.Format(UbraPrintText(facts.auxPump ? IDS_UBRA_PRN_AUX_TITLE : IDS_UBRA_PRN_TITLE).GetString(),
                 GetPrintName().GetString(), facts.pumpName.GetString(), facts.serial.GetString());
    AddRow({CPrintGridCell(kUbraPrintShare, FORMAT_TITLE, title)});
    if (!facts.auxPump) return true;
    AddPairs({{UbraPrintText(IDS_UBRA_PRN_IDLE_FLOW), L": " + FormatFlow(specific->m_dAuxInitFlow, L"%.0lf")}});
    AddPairs({{UbraPrintText(IDS_UBRA_PRN_HIGH_LIMIT),
               L": " + FormatPressure(specific->m_dAuxHighPressureLimit, L"%.1lf")}});
    AddPairs({{L"", L""}});
    AddPairs({{L"", L""}});
    return true;
}
