/*
 * Supplies the PDA's share of the report: its two configuration records and the label and value
 * pairs of the table. Both record lookups answer null when the device has no such configuration.
 */
#include "Qor_PDADetectorPrint.h"

#include "QorCommonDetectorMethod.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "qor_print_ids.h"

CSubDeviceRWConfig* CQor_PDADetectorPrint::GetSubDeviceRWConfig() {
    CQorRWConfig* config = GetQorRWConfig();
    return config ? ChannelRecord(config->m_Qor_PDADetectorConfig) : nullptr;
}

CSubDeviceROConfig* CQor_PDADetectorPrint::GetSubDeviceROConfig() {
    CQorROConfig* config = GetQorROConfig();
    return config ? ChannelRecord(config->m_Qor_PDADetectorConfig) : nullptr;
}

CQorPrint::Checks CQor_PDADetectorPrint::GetChecks() const {
    return Checks{L"Qor_PDADetector\\CQor_PDADetectorPrint", 85, 87, 0, 92, 96};
}

void CQor_PDADetectorPrint::FillTable(const CQorCommonDetectorMethod& common) {
    CString rate, start, stop;
    // The format rounds to whole hertz, so a rate of 2.6 would print as 3 Hz.
    rate.Format(L": %.0lf Hz", common.m_dRate);
    start.Format(L": %d nm", int(common.m_nWLStart));
    stop.Format(L": %d nm", int(common.m_nWLEnd));
    AddPairs({{Text(IDS_QOR_PRN_SAMPLE_RATE), rate},
              {Text(IDS_QOR_PRN_START_WL), start},
              {Text(IDS_QOR_PRN_STOP_WL), stop}});
}
