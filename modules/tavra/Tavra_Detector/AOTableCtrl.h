// The Detector's analog-output table on its third page: one row per output
// 1 to 4 with the channel it puts out, its ratio (V/AU) and its offset (V).
#pragma once

#include "GridCtrl.h"
#include "TavraPars.h"

constexpr int TAVRA_ANALOG_OUTPUT_COUNT = 4;

class CAOTableCtrl : public CGridCtrl {
public:
    CAOTableCtrl() = default;
    ~CAOTableCtrl() override;

    // Builds the table: a heading row, the output numbers, a channel and a
    // ratio drop list and the offset.
    void Init();
    void SetData(const TAVRA_ANALOG_OUTPUT (&outputs)[TAVRA_ANALOG_OUTPUT_COUNT]);
    // Reads the rows back: a channel or ratio with no choice keeps its
    // value; the offset's volts become millivolts, truncated. An offset the
    // signed 16-bit field cannot hold changes nothing: false, with the cell
    // focused and `refusal` (when given) saying why.
    bool GetData(TAVRA_ANALOG_OUTPUT (&outputs)[TAVRA_ANALOG_OUTPUT_COUNT], CString* refusal = nullptr);
};
