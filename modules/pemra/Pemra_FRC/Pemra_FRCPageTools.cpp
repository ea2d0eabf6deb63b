#include "Pemra_FRCPageTools.h"

#include <algorithm>

#include "PemraRacks.h"
#include "PemraTexts.h"
#include "Units.h"
#include "pemra_pages_ids.h"

namespace {
constexpr int kPemraPanelBeepBits = 0x0F;
}

PemraTubeSummary GetPemraTubeSummary(int rackA, int rackB) {
    PemraTubeSummary s;
    s.tubes = TotalTubes(rackA, rackB);
    s.volume = MinTubeVolume(rackA, rackB);
    s.maxTube = std::max(1, s.tubes);
    s.tubesText.Format(LoadPemraText(IDS_PEMRA_PAGE_MAX_TUBES).GetString(), s.tubes);
    s.volumeText.Format(LoadPemraText(IDS_PEMRA_PAGE_MAX_VOLUME).GetString(), s.volume);
    return s;
}

int SetPemraBeepBits(int mask, int panelBits) {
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
