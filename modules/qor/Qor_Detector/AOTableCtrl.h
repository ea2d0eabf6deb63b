// The Qor Detector's analog-output table on its I/O page: one row per
// output A to D with its ratio (a drop list of V/AU steps) and its offset
// (an integer cell, mV). Owned by the page; its window thread.
#pragma once

#include "GridCtrl.h"
#include "QorCommonDetectorMethod.h"

class CAOTableCtrl : public CGridCtrl {
public:
    enum { ROWS = CQorCommonDetectorMethod::ANALOG_OUTPUTS + 1, COLUMNS = 3, RATIO_COLUMN = 1, OFFSET_COLUMN = 2 };

    CAOTableCtrl() = default;
    ~CAOTableCtrl() override;

    // Builds the table: the heading row "Ratio", "Offset [mV]", the output
    // letters, a ratio drop list and an integer offset per row.
    void Init();
    // Shows the method's outputs; a ratio index beyond the list shows no
    // choice.
    void SetData(const CQorCommonDetectorMethod& method);
    // Reads the rows back: a ratio with no choice keeps its value; an offset
    // is its cell's decimal integer (the method check judges its range). A
    // cell without a number or with one no 32-bit field can hold is refused:
    // false, the cell focused, `refusal` (when given) saying why, and the
    // method left as it was.
    bool GetData(CQorCommonDetectorMethod& method, CString* refusal = nullptr);
};
