/*
 * Finds the channel's records in the device's two configurations, answering null when the
 * configuration itself is missing, and ends printing at the preparation step.
 */
#include "Tavra_MathDetectorPrint.h"

#include "TavraROConfig.h"
#include "TavraRWConfig.h"

CSubDeviceRWConfig* CTavra_MathDetectorPrint::GetSubDeviceRWConfig() {
    CTavraRWConfig* config = GetTavraRWConfig();
    return config ? ChannelRecord(config->m_Tavra_MathDetectorConfig) : nullptr;
}

CSubDeviceROConfig* CTavra_MathDetectorPrint::GetSubDeviceROConfig() {
    CTavraROConfig* config = GetTavraROConfig();
    return config ? ChannelRecord(config->m_Tavra_MathDetectorConfig) : nullptr;
}

bool CTavra_MathDetectorPrint::PreparePrinting(CPrintInfo* pInfo) {
    // The base step still runs, but its result is dropped because the answer is false either way.
    CSDKPrintOEM::PreparePrinting(pInfo);
    return false;
}

CTavraPrint::Checks CTavra_MathDetectorPrint::GetChecks() const {
    return Checks{L"Tavra_MathDetector\\CTavra_MathDetectorPrint", 0, 0, 0, 0};
}
