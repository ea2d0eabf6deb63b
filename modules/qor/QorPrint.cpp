/*
 * Prepares a Qor method report and supplies the text lookups its rows use. PreparePrinting
 * collects everything the report needs, then makes the table, adds the title row and hands the
 * common part to the kind's FillTable. The configuration getters return null when the
 * configuration is absent or of another class, which the preparation relies on.
 */
#include "QorPrint.h"

#include "ModuleText.h"
#include "QorCommonDetectorMethod.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "kvobase.h"
#include "qor_device.h"
#include "qor_print_ids.h"

namespace {
constexpr int kQorTitleKey = 10000;

CString QorNumberText(long value) {
    CString text;
    text.Format(L"%ld", value);
    return text;
}
}  // namespace

// The length is unknown, so the list is walked until its terminator rather than indexed directly.
// In the time constant list 8 gives "0.1 s", while 9 meets the terminator and prints "9"; a
// negative index never enters the loop.
CString QorListText(const LPCTSTR* list, long index) {
    for (long i = 0; index >= 0 && list[i]; ++i)
        if (i == index) return list[i];
    return QorNumberText(index);
}

CString QorListText(const UINT* ids, long index) {
    for (long i = 0; index >= 0 && ids[i]; ++i)
        if (i == index) {
            return LoadModuleText(ids[i], L"");
        }
    return QorNumberText(index);
}

CString CQorPrint::Text(UINT id) { return LoadModuleText(id, L""); }

void CQorPrint::GetTitle(CString& title) {
    title.Empty();
    CString text;
    if (GetPrintText(kQorTitleKey, text) && !text.IsEmpty()) title = text;
    if (title.IsEmpty()) title = Text(IDS_QOR_MODEL_NAME);
}

CQorRWConfig* CQorPrint::GetQorRWConfig() const { return dynamic_cast<CQorRWConfig*>(GetRWConfig()); }

CQorROConfig* CQorPrint::GetQorROConfig() const { return dynamic_cast<CQorROConfig*>(GetROConfig()); }

bool CQorPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod) return false;
    const Checks checks = GetChecks();
    CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
    if (!record) {
        KvoAssertFailed(checks.source, checks.lineChannel, L"pSC");
        return false;
    }
    if (!GetQorRWConfig()) {
        KvoAssertFailed(checks.source, checks.lineConfig, L"pRW");
        return false;
    }
    CQorROConfig* ro = GetQorROConfig();
    // A kind with lineReadOnly 0 goes on without the configuration, and the title then has an
    // empty serial number.
    if (checks.lineReadOnly && !ro) {
        KvoAssertFailed(checks.source, checks.lineReadOnly, L"pRO");
        return false;
    }
    CBasePoolMethod* method = GetPrintSource();
    if (!method) return false;
    auto* common = dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon());
    if (!common) {
        KvoAssertFailed(checks.source, checks.lineCommon, L"pC");
        return false;
    }
    // Made only after all the checks above, so that a failed one leaves no new table behind.
    if (!MakeTable(checks.source, checks.lineTable)) return false;
    CString title, line;
    GetTitle(title);
    // The string resource must take three texts in this order: title, channel record name, serial
    // number.
    line.Format(Text(IDS_QOR_PRN_TITLE), title.GetString(), record->m_strName.GetString(),
                ro ? ro->GetSerialNumber().GetString() : L"");
    AddRow({CPrintGridCell(-1, FORMAT_TITLE, line)});
    FillTable(*common);
    return true;
}
