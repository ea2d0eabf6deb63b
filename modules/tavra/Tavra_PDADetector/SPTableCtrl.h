// The PDA's spectrum table on its page: one row with the spectrum's start
// and stop wavelengths, the sample bandwidth, the reference wavelength and
// bandwidth (nm) and whether the reference is used.
#pragma once

#include "GridCtrl.h"
#include "TavraPars.h"

class CSPTableCtrl : public CGridCtrl {
public:
    CSPTableCtrl() = default;
    ~CSPTableCtrl() override;

    // Builds the table: a heading row and one data row of five numbers and
    // a check cell; columns keep their widths, the grid fills its window.
    void Init();
    void SetData(const TAVRA_SPECTRUM_PARS& block);
    // Reads the row back into the block; the block's reserved word stays as
    // it was. A number above 65535 or negative changes nothing: false, with
    // the cell focused and `refusal` (when given) saying why. Text that is
    // no number reads as 0.
    bool GetData(TAVRA_SPECTRUM_PARS& block, CString* refusal = nullptr);
};
