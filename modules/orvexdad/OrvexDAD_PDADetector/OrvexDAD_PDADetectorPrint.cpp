/*
 * Lays out a spectral method for print as two rows of three caption and value pairs. The slice and
 * its fixed step come from the specific part, the rate and time constant from the common part.
 */
#include "OrvexDAD_PDADetectorPrint.h"

#include "ModuleText.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorMethodChanges.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "kvobase.h"
#include "orvexdad_print_ids.h"

namespace {

// The instrument records the slice in whole nanometres.
constexpr int kOrvexDADScanStep = 1;

// The arguments end in the variable argument list of CString::Format, which converts nothing to
// suit the format. This is why the long bounds are cast to int for %d.
template <class... A>
CString OrvexDADPdaPrintFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

}  // namespace

UINT COrvexDAD_PDADetectorPrint::GetTitleId() const { return IDS_ORVEXDAD_PRN_PDA_TITLE; }

void COrvexDAD_PDADetectorPrint::AddSettings(const COrvexDADCommonDetectorMethod& c, const CSpecificMethod& specific) {
    // The cast is unchecked, so the caller must pass the specific part class named in this print's
    // base.
    const auto& s = static_cast<const COrvexDAD_PDADetectorSpecificMethod&>(specific);
    AddPairs(
        {{LoadModuleText(IDS_ORVEXDAD_PRN_SCAN_START, L""), OrvexDADPdaPrintFormatted(L": %d nm", int(s.m_nWLStart))},
         {LoadModuleText(IDS_ORVEXDAD_PRN_SCAN_END, L""), OrvexDADPdaPrintFormatted(L": %d nm", int(s.m_nWLEnd))},
         {LoadModuleText(IDS_ORVEXDAD_PRN_SCAN_STEP, L""), OrvexDADPdaPrintFormatted(L": %d nm", kOrvexDADScanStep)}});
    // The empty pair keeps this row at three places like the one above.
    AddPairs(
        {{LoadModuleText(IDS_ORVEXDAD_PRN_SAMPLING_RATE, L""), OrvexDADPdaPrintFormatted(L": %.1lf Hz", c.m_dRate)},
         {LoadModuleText(IDS_ORVEXDAD_PRN_TIME_CONSTANT, L""), L": " + OrvexDADTimeConstantText(c.m_nTimeConstant)},
         {CString(), CString()}});
}

CSDKPrintOEM* CreateOrvexDAD_PDADetectorPrint() { return new COrvexDAD_PDADetectorPrint; }
