/*
 * Shows each channel's wavelengths, bandwidths and reference switch as a grid row and reads them
 * back. Init has to build the cells before SetData or GetData can do their work. Both reach the
 * four number fields through numberField, which ties a column to a member, and GetData changes the
 * caller's array only after all rows have passed.
 */
#include "CHTableCtrl.h"

#include "GridCellCheck.h"
#include "GridCellNumeric.h"
#include "TavraPageTools.h"
#include "TavraTexts.h"
#include "pages_ids.h"

namespace {
constexpr int kRows = TAVRA_CHANNEL_COUNT + 1;
constexpr int kColumns = 6;
constexpr int kCheckColumn = 5;
// Entry c - 1 heads column c, since column 0 holds the letters and gets no heading.
constexpr UINT kHeadings[kColumns - 1] = {IDS_TAVRA_HEAD_SAMPLE_WL, IDS_TAVRA_HEAD_SAMPLE_BW,
                                          IDS_TAVRA_HEAD_REFERENCE_WL, IDS_TAVRA_HEAD_REFERENCE_BW,
                                          IDS_TAVRA_HEAD_REFERENCE_USE};

// Points into the channel passed in, so writing through the result changes that record. A column
// other than 1 to 3 gives wRefBW; the callers loop over 1 to 4 only.
WORD* numberField(TAVRA_CHANNEL_PARS& channel, int column) {
    switch (column) {
        case 1: return &channel.wSampleWL;
        case 2: return &channel.wSampleBW;
        case 3: return &channel.wRefWL;
        default: return &channel.wRefBW;
    }
}
}  // namespace

CCHTableCtrl::~CCHTableCtrl() = default;

void CCHTableCtrl::Init() {
    StartGridTable(*this, kRows, kColumns, 1, 1);
    for (int c = 1; c < kColumns; ++c) SetItemText(0, c, LoadModuleString(kHeadings[c - 1]));
    for (int r = 1; r < kRows; ++r) {
        SetItemTextFmt(r, 0, L"%c", static_cast<wchar_t>(L'A' + r - 1));
        for (int c = 1; c < kCheckColumn; ++c) SetCellType(r, c, RUNTIME_CLASS(CGridCellNumericUInt));
        SetCellType(r, kCheckColumn, RUNTIME_CLASS(CGridCellCheck));
    }
    SizeGridColumnsToHeadings(*this);
    AutoSizeRows();
}

void CCHTableCtrl::SetData(const TAVRA_CHANNEL_PARS (&channels)[TAVRA_CHANNEL_COUNT]) {
    if (GetRowCount() < kRows || GetColumnCount() < kColumns) return;
    for (int r = 1; r < kRows; ++r) {
        // A copy, because numberField takes a non-const record and channels is const.
        TAVRA_CHANNEL_PARS channel = channels[r - 1];
        for (int c = 1; c < kCheckColumn; ++c) SetItemTextFmt(r, c, L"%u", static_cast<UINT>(*numberField(channel, c)));
        if (auto* check = dynamic_cast<CGridCellCheck*>(GetCell(r, kCheckColumn))) check->SetCheck(channel.dwRefUse != 0);
    }
    Refresh();
}

bool CCHTableCtrl::GetData(TAVRA_CHANNEL_PARS (&channels)[TAVRA_CHANNEL_COUNT], CString* refusal) {
    if (GetRowCount() < kRows || GetColumnCount() < kColumns) return true;
    TAVRA_CHANNEL_PARS read[TAVRA_CHANNEL_COUNT];
    for (int r = 1; r < kRows; ++r) {
        read[r - 1] = channels[r - 1];
        for (int c = 1; c < kCheckColumn; ++c) {
            long value = 0;
            // Once this passes, value lies within 0 to 65535, so the cast to WORD below loses
            // nothing.
            if (!ParseGridCellInteger(GetItemText(r, c), 0, 0xFFFF, value)) {
                RefuseTavraCell(*this, r, c, L"0", L"65535", refusal);
                return false;
            }
            *numberField(read[r - 1], c) = static_cast<WORD>(value);
        }
        if (auto* check = dynamic_cast<CGridCellCheck*>(GetCell(r, kCheckColumn)))
            read[r - 1].dwRefUse = check->GetCheck() ? 1 : 0;
    }
    for (int i = 0; i < TAVRA_CHANNEL_COUNT; ++i) channels[i] = read[i];
    return true;
}
