/*
 * Supplies a method page with what its controls need: limits and channel count copied out of the
 * device configurations, display units with their decimals, and combo contents. The unit functions
 * turn a runtime code into one the decimals functions can take. The window helpers do nothing when
 * the page lacks the item.
 */
#include "Gantu_LCPageTools.h"

#include <algorithm>
#include <optional>

#include <afxmt.h>

#include "DataClass.h"
#include "Device.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "SubDevice.h"
#include "Units.h"
#include "kvobase.h"

bool ReadGantuPageConfig(CROConfig* ro, CRWConfig* rw, CSubDevice* subDevice, GantuPageConfig& out,
                         LPCTSTR source) {
    CDevice* device = subDevice ? subDevice->GetDevice() : nullptr;
    // The optional lives at function scope, so a lock taken here holds until every return; without
    // a device nothing is locked.
    std::optional<CSingleLock> lock;
    if (device) lock.emplace(&device->GetDeviceLock(), TRUE);
    const auto* gantuRO = dynamic_cast<const CGantuROConfig*>(ro);
    if (!gantuRO) {
        KvoAssertFailed(source, __LINE__, L"GetROConfig()");
        return false;
    }
    // Filled before the user configuration is checked, so a false return for "pRW" still leaves
    // new limits in `out`, with its channel count untouched.
    out.limits = gantuRO->m_Limits;
    if (!rw) return true;
    const auto* gantuRW = dynamic_cast<const CGantuRWConfig*>(rw);
    if (!gantuRW) {
        KvoAssertFailed(source, __LINE__, L"pRW");
        return false;
    }
    out.channels = gantuRW->GetChannelCount();
    return true;
}

long GantuShownFlowUnit(const CUserUnits& units) {
    const long unit = units.GetFlowUnit();
    // The range test relies on the unit codes being consecutive between the two ends.
    return unit >= CFlow::fu_ulmin && unit <= CFlow::fu_lmin ? unit : long{CFlow::fu_mlmin};
}

long GantuShownPressureUnit(const CUserUnits& units) {
    const long unit = units.GetPressureUnit();
    return unit >= CPressure::pu_bar && unit <= CPressure::pu_kgfcm2 ? unit : long{CPressure::pu_MPa};
}

int GantuFlowDecimals(long flowUnit) {
    if (flowUnit == CFlow::fu_ulmin) return 0;
    if (flowUnit == CFlow::fu_lmin) return 5;
    return 3;
}

int GantuPressureDecimals(long pressureUnit) {
    return pressureUnit == CPressure::pu_MPa || pressureUnit == CPressure::pu_psi ? 1 : 0;
}

int GantuValveChoiceCount(long maxValves) {
    const int listed = GantuValueCount(GantuValueList::ValveIndex);
    // With six names listed, 2 gives 4, 5 stays 5 and 9 gives 6.
    return static_cast<int>(std::clamp<long>(maxValves, 4, listed));
}

void FillGantuCombo(HWND page, int id, GantuValueList list, int count) {
    HWND combo = ::GetDlgItem(page, id);
    if (!combo) return;
    const int listed = GantuValueCount(list);
    const int entries = count < 0 ? listed : std::min(count, listed);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < entries; ++i)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GantuValueText(list, i).GetString()));
}

void EnableGantuItem(HWND page, int id, bool enable) {
    if (HWND item = ::GetDlgItem(page, id)) ::EnableWindow(item, enable ? TRUE : FALSE);
}

