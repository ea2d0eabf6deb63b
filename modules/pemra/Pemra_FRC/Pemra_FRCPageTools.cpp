/*
 * Supplies the method pages with their list texts, limits and checks. The three list fillers share
 * one template that asks a callable for the text of each index in turn.
 */
#include "Pemra_FRCPageTools.h"

#include <algorithm>

#include "PemraMethodTexts.h"
#include "PemraRacks.h"
#include "PemraTexts.h"
#include "Units.h"
#include "kvobase.h"
#include "stools.h"
#include "pemra_pages_ids.h"

namespace {
constexpr int kPemraPanelBeepBits = 0x0F;
// The rack list runs from index 0 to PEMRA_RACK_RK40, so a rack type numbered after it would not
// be offered.
constexpr int kPemraRackTypes = PEMRA_RACK_RK40 + 1;

template <class TextOf>
void FillPemraCombo(HWND page, int id, int count, TextOf textOf) {
    HWND combo = ::GetDlgItem(page, id);
    BeginComboFill(combo);
    // A string returned by value lives until the synchronous SendMessageW returns, so its pointer
    // stays valid for the call.
    for (int i = 0; i < count; ++i)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(textOf(i).GetString()));
    EndComboFill(combo);
}
}  // namespace

PemraTubeSummary GetPemraTubeSummary(int rackA, int rackB) {
    PemraTubeSummary s;
    s.tubes = TotalTubes(rackA, rackB);
    s.volume = MinTubeVolume(rackA, rackB);
    // Without tubes the edits still get the range 1 to 1 instead of an inverted 1 to 0.
    s.maxTube = std::max(1, s.tubes);
    s.tubesText.Format(LoadPemraText(IDS_PEMRA_PAGE_MAX_TUBES).GetString(), s.tubes);
    s.volumeText.Format(LoadPemraText(IDS_PEMRA_PAGE_MAX_VOLUME).GetString(), s.volume);
    return s;
}

int SetPemraBeepBits(int mask, int panelBits) {
    // For example, mask 0x35 with panelBits 0x0A gives 0x30 | 0x0A = 0x3A.
    return (mask & ~kPemraPanelBeepBits) | (panelBits & kPemraPanelBeepBits);
}

int PemraFlowDecimals(long flowUnit) {
    if (flowUnit == CFlow::fu_ulmin) return 0;
    if (flowUnit == CFlow::fu_lmin) return 5;
    return 3;
}

void GetPemraFlowRange(long flowUnit, double& minimum, double& maximum) {
    minimum = ConvertFlow(kPemraMinFlow, flowUnit);
    maximum = ConvertFlow(kPemraMaxFlow, flowUnit);
}

bool HasPemraPageParts(const CPemra_FRCMethod* method, const CSubDeviceRWConfig* record, LPCTSTR source) {
    // The method is tested first, so when both are missing only "pM" is reported.
    if (!method) {
        KvoAssertFailed(source, __LINE__, L"pM");
        return false;
    }
    if (!record) {
        KvoAssertFailed(source, __LINE__, L"pSDRW");
        return false;
    }
    return true;
}

void FillPemraChoiceCombo(HWND page, int id, const UINT* ids, std::size_t count) {
    FillPemraCombo(page, id, static_cast<int>(count), [&](int i) { return LoadPemraText(ids[i]); });
}

void FillPemraRackCombo(HWND page, int id) { FillPemraCombo(page, id, kPemraRackTypes, RackTypeText); }

void FillPemraBrightnessCombo(HWND page, int id) {
    FillPemraCombo(page, id, kPemraBrightnessLevels, PemraBrightnessText);
}
