/*
 * Prepares the report table of a Tavra method and builds its title line. PreparePrinting runs its
 * checks in a fixed order, creates the table, writes the title row and a spacer, then hands the
 * method's common part to FillTable for the remaining rows. The configurations and the common part
 * come from getters that return null when the object is absent or of another class.
 */
#include "TavraPrint.h"

#include "TavraCommonDetectorMethod.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "kvobase.h"
#include "module_strings.h"
#include "print_ids.h"

namespace {
constexpr int kTitleKey = 10000;
}  // namespace

CTavraPrint::CTavraPrint() = default;

CTavraPrint::~CTavraPrint() = default;

CString CTavraPrint::Text(UINT id) { return LoadModuleString(id); }

void CTavraPrint::GetTitle(CString& title) {
    title.Empty();
    CString text;
    if (GetPrintText(kTitleKey, text) && !text.IsEmpty()) title = text;
    if (title.IsEmpty()) title = Text(IDS_TAVRA_MODEL_NAME);
}

CTavraRWConfig* CTavraPrint::GetTavraRWConfig() const { return dynamic_cast<CTavraRWConfig*>(GetRWConfig()); }

CTavraROConfig* CTavraPrint::GetTavraROConfig() const { return dynamic_cast<CTavraROConfig*>(GetROConfig()); }

CTavraCommonDetectorMethod* CTavraPrint::GetPrintCommon() const {
    CBasePoolMethod* method = GetPrintSource();
    return method ? dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon()) : nullptr;
}

CString CTavraPrint::MakeTitleLine(const CString& channelName) {
    CString title;
    GetTitle(title);
    CTavraROConfig* ro = GetTavraROConfig();
    // Without a read-only configuration the line is still built, with an empty serial number.
    const CString serial = ro ? ro->GetSerialNumber() : CString();
    CString line;
    line.Format(Text(IDS_TAVRA_PRN_TITLE), title, channelName, serial);
    return line;
}

bool CTavraPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod) return false;
    const Checks checks = GetChecks();
    CSubDeviceRWConfig* channel = GetSubDeviceRWConfig();
    if (!channel) {
        KvoAssertFailed(checks.source, checks.lineChannel, L"pSC");
        return false;
    }
    if (!GetTavraRWConfig()) {
        KvoAssertFailed(checks.source, checks.lineConfig, L"pRW");
        return false;
    }
    // Having no method to print is a quiet refusal without an assertion, and it is tested before
    // the common part, whose absence is reported.
    if (!GetPrintSource()) return false;
    CTavraCommonDetectorMethod* common = GetPrintCommon();
    if (!common) {
        KvoAssertFailed(checks.source, checks.lineCommon, L"pC");
        return false;
    }
    // Made only after the checks have passed, so a refused preparation leaves no new table behind.
    if (!MakeTable(checks.source, checks.lineTable)) return false;
    const CString titleLine = MakeTitleLine(channel->m_strName);
    AddRow({CPrintGridCell(-1, FORMAT_TITLE, titleLine)});
    AddSpacer();
    FillTable(*common);
    return true;
}
