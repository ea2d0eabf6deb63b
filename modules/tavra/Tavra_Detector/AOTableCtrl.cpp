/*
 * Shows the four analog outputs as a grid and reads the edits back. Init must run first, because
 * it creates the rows, the drop lists and the offset cells that SetData fills and GetData reads.
 * Offsets are held in millivolts and shown in volts. GetData gathers the rows in a local copy and
 * hands them over only when every offset has parsed.
 */
#include "AOTableCtrl.h"

#include <afxcoll.h>

#include "GridCellCombo.h"
#include "GridCellNumeric.h"
#include "SDKFunctions.h"
#include "TavraPageTools.h"
#include "TavraTexts.h"
#include "pages_ids.h"

namespace {
// Row 0 is the heading, so output i of the array sits in row i + 1.
constexpr int kRows = TAVRA_ANALOG_OUTPUT_COUNT + 1;
constexpr int kColumns = 4;
constexpr int kChannelColumn = 1;
constexpr int kRatioColumn = 2;
constexpr int kOffsetColumn = 3;

void fillOptions(CStringArray& options, const LPCTSTR* texts) {
    // The list must end with a null pointer; nothing else stops the loop.
    for (int i = 0; texts[i]; ++i) options.Add(texts[i]);
}
}  // namespace

CAOTableCtrl::~CAOTableCtrl() = default;

void CAOTableCtrl::Init() {
    StartGridTable(*this, kRows, kColumns, 1, 1);
    SetItemText(0, kChannelColumn, LoadModuleString(IDS_TAVRA_HEAD_CHANNEL));
    SetItemText(0, kRatioColumn, LoadModuleString(IDS_TAVRA_HEAD_RATIO));
    SetItemText(0, kOffsetColumn, LoadModuleString(IDS_TAVRA_HEAD_OFFSET));
    CStringArray channels, ratios;
    fillOptions(channels, g_szTavraChannelTexts);
    fillOptions(ratios, g_szTavraRatioTexts);
    for (int r = 1; r < kRows; ++r) {
        SetItemTextFmt(r, 0, L"%d", r);
        // The cell types are set before SetOptions is called, since the static_casts below rely on
        // these cells already being combos.
        SetCellType(r, kChannelColumn, RUNTIME_CLASS(CGridCellCombo));
        SetCellType(r, kRatioColumn, RUNTIME_CLASS(CGridCellCombo));
        SetCellType(r, kOffsetColumn, RUNTIME_CLASS(CGridCellNumericDbl));
        static_cast<CGridCellCombo*>(GetCell(r, kChannelColumn))->SetOptions(channels);
        static_cast<CGridCellCombo*>(GetCell(r, kRatioColumn))->SetOptions(ratios);
    }
    SizeGridColumnsToHeadings(*this);
    AutoSizeRows();
}

void CAOTableCtrl::SetData(const TAVRA_ANALOG_OUTPUT (&outputs)[TAVRA_ANALOG_OUTPUT_COUNT]) {
    if (GetRowCount() < kRows || GetColumnCount() < kColumns) return;
    for (int r = 1; r < kRows; ++r) {
        const TAVRA_ANALOG_OUTPUT& output = outputs[r - 1];
        // An index beyond the options shows no choice.
        auto* channel = dynamic_cast<CGridCellCombo*>(GetCell(r, kChannelColumn));
        if (channel && !channel->SetCurSel(output.nChannel)) channel->SetCurSel(-1);
        auto* ratio = dynamic_cast<CGridCellCombo*>(GetCell(r, kRatioColumn));
        if (ratio && !ratio->SetCurSel(output.nRatio)) ratio->SetCurSel(-1);
        // Three places in the process's number format, as the cell's editor reads them.
        SetItemText(r, kOffsetColumn, KvoFormatValue(output.nOffset / 1000.0, 3, 0, FALSE, 0));
    }
    Refresh();
}

bool CAOTableCtrl::GetData(TAVRA_ANALOG_OUTPUT (&outputs)[TAVRA_ANALOG_OUTPUT_COUNT], CString* refusal) {
    // A grid not yet built has nothing to read, which counts as success and leaves outputs as they
    // were.
    if (GetRowCount() < kRows || GetColumnCount() < kColumns) return true;
    TAVRA_ANALOG_OUTPUT read[TAVRA_ANALOG_OUTPUT_COUNT];
    for (int r = 1; r < kRows; ++r) {
        TAVRA_ANALOG_OUTPUT& output = read[r - 1];
        // Starting from the caller's values is what lets a combo with no selection keep the old
        // channel or ratio.
        output = outputs[r - 1];
        auto* channel = dynamic_cast<CGridCellCombo*>(GetCell(r, kChannelColumn));
        if (channel && channel->GetCurSel() >= 0) output.nChannel = static_cast<BYTE>(channel->GetCurSel());
        auto* ratio = dynamic_cast<CGridCellCombo*>(GetCell(r, kRatioColumn));
        if (ratio && ratio->GetCurSel() >= 0) output.nRatio = static_cast<BYTE>(ratio->GetCurSel());
        if (!ParseTavraCellMillivolts(GetItemText(r, kOffsetColumn), output.nOffset)) {
            // The limits quoted are the signed 16-bit millivolt range, -32768 to 32767, divided by
            // 1000.
            RefuseTavraCell(*this, r, kOffsetColumn, KvoFormatValue(-32.768, 3, 0, FALSE, 0),
                            KvoFormatValue(32.767, 3, 0, FALSE, 0), refusal);
            return false;
        }
    }
    for (int i = 0; i < TAVRA_ANALOG_OUTPUT_COUNT; ++i) outputs[i] = read[i];
    return true;
}
