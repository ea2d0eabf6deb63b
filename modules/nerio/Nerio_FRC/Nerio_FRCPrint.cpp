/*
 * Builds the collector's method report as a table of two rows, a title and one line of values.
 * PreparePrinting lets the shared table print agree first, then takes the device lock, finds the
 * collector's record and the lent method by casting, and makes the table once these are there, so
 * a missing one ends the print before any row is added. The cells get finished text, with the flow
 * rate converted from the method's ml/min to the unit in the collector's record.
 */
#include "Nerio_FRCPrint.h"

#include <afxmt.h>

#include <optional>

#include "Device.h"
#include "ModuleText.h"
#include "NerioROConfig.h"
#include "NerioRWConfig.h"
#include "Nerio_FRCMethod.h"
#include "Units.h"
#include "kvobase.h"
#include "nerio_shell_ids.h"

namespace {

constexpr int kNerioPrintTitleKey = 10000;  // the station's name of the print
constexpr int kNerioPrintShare = -1;
constexpr int kNerioPrintLabelWidth = 120;

CString NerioPrintText(UINT id) { return LoadModuleText(id); }

// The arguments pass through CString::Format unchecked, so each must match its specifier; strings
// go in as GetString() pointers.
template <class... A>
CString NerioPrintFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

}  // namespace

CSubDeviceRWConfig* CNerio_FRCPrint::GetSubDeviceRWConfig() {
    auto* config = dynamic_cast<CNerioRWConfig*>(GetRWConfig());
    return config ? ChannelRecord(config->m_Nerio_FRCConfig) : nullptr;
}

CString CNerio_FRCPrint::GetPrintName() const {
    CString name;
    // An empty name from the station counts as no name.
    if (GetPrintText(kNerioPrintTitleKey, name) && !name.IsEmpty()) return name;
    return NerioPrintText(IDS_NERIO_MODEL_NAME);
}

const CNerio_FRCMethod* CNerio_FRCPrint::PrintedMethod() const {
    return dynamic_cast<const CNerio_FRCMethod*>(GetPrintSource());
}

bool CNerio_FRCPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo)) return false;
    // The records stay still while the table copies their values.
    std::optional<CSingleLock> lock;
    // The optional keeps the lock beyond the if statement, so it is held until every return below;
    // without a device the report is built unlocked.
    if (CDevice* device = GetPrintDevice()) lock.emplace(&device->GetDeviceLock(), TRUE);
    const CSubDeviceRWConfig* collector = GetSubDeviceRWConfig();
    if (!collector) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    if (!GetRWConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pRW");
        return false;
    }
    const CNerio_FRCMethod* method = PrintedMethod();
    if (!method) return false;
    if (!MakeTable(kSource, __LINE__)) return false;
    m_pPTable->AddFormat(m_nFontHeight, 0, m_strFontFace, RGB(0, 0, 0), CPrintGridFormat::ALIGN_CENTER, kTableMargin,
                         1, CPrintGridFormat::WRAP_WORDS);

    CString serial;
    // With another kind of read-only configuration, or none, the serial stays empty and the title
    // ends in "(SN:)".
    if (const auto* ro = dynamic_cast<const CNerioROConfig*>(GetROConfig())) serial = ro->m_strSerialNumber;
    AddRow({CPrintGridCell(kNerioPrintShare, FORMAT_TITLE,
                           NerioPrintFormatted(NerioPrintText(IDS_NERIO_PRN_TITLE).GetString(),
                                               GetPrintName().GetString(), collector->m_strName.GetString(),
                                               serial.GetString()))});
    const long unit = collector->m_Units.GetFlowUnit();
    // Both values print with six significant digits, so 0.1234567 becomes 0.123457. The dead
    // volume is always in ml, whatever the flow unit.
    AddRow({CPrintGridCell(kNerioPrintLabelWidth, FORMAT_TEXT, NerioPrintText(IDS_NERIO_PRN_FLOW_RATE)),
            CPrintGridCell(kNerioPrintShare, FORMAT_TEXT,
                           NerioPrintFormatted(L": %.6lg %s", ConvertFlow(method->m_dFlowRate, unit),
                                               FlowUnitText(unit).GetString())),
            CPrintGridCell(kNerioPrintLabelWidth, FORMAT_TEXT, NerioPrintText(IDS_NERIO_PRN_DEAD_VOLUME)),
            CPrintGridCell(kNerioPrintShare, FORMAT_TEXT, NerioPrintFormatted(L": %.6lg ml", method->m_dDeadVolume)),
            CPrintGridCell(kNerioPrintLabelWidth, FORMAT_TEXT, L"")});
    return true;
}
