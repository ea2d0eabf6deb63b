// The Detector's channel table on its first page: one row per absorbance
// channel A to H with its sample and reference wavelengths and bandwidths
// (nm) and whether the reference is used.
#pragma once

#include "GridCtrl.h"
#include "TavraPars.h"

class CCHTableCtrl : public CGridCtrl {
public:
    CCHTableCtrl() = default;
    ~CCHTableCtrl() override;

    // Builds the table: a heading row, a letter column, four number
    // columns and a check column.
    void Init();
    void SetData(const TAVRA_CHANNEL_PARS (&channels)[TAVRA_CHANNEL_COUNT]);
    // Reads the rows back. A number the 16-bit fields cannot hold (above
    // 65535 or negative) changes nothing: the answer is false, the cell gets
    // the focus and `refusal` (when given) says what is wrong. Text that is
    // no number reads as 0.
    bool GetData(TAVRA_CHANNEL_PARS (&channels)[TAVRA_CHANNEL_COUNT], CString* refusal = nullptr);
};
