/*
 * Fills the PDA's part of the method report and picks the channel's records for it. The two
 * configuration getters look the record up in the Tavra configuration and answer null when there
 * is no configuration. FillTable lays out a heading row, a value row, a spacer and a line of three
 * labelled settings; their values come from the common method part, not from the configuration
 * records.
 */
#include "Tavra_PDADetectorPrint.h"

#include "TavraCommonDetectorMethod.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraValueTexts.h"
#include "print_ids.h"

namespace {

constexpr int kColumnWidth = 100;
constexpr int kShare = -1;

CString Number(unsigned value) {
    CString text;
    text.Format(L"%u", value);
    return text;
}

}  // namespace

CSubDeviceRWConfig* CTavra_PDADetectorPrint::GetSubDeviceRWConfig() {
    CTavraRWConfig* config = GetTavraRWConfig();
    return config ? ChannelRecord(config->m_Tavra_PDADetectorConfig) : nullptr;
}

CSubDeviceROConfig* CTavra_PDADetectorPrint::GetSubDeviceROConfig() {
    CTavraROConfig* config = GetTavraROConfig();
    return config ? ChannelRecord(config->m_Tavra_PDADetectorConfig) : nullptr;
}

CTavraPrint::Checks CTavra_PDADetectorPrint::GetChecks() const {
    return Checks{L"Tavra_PDADetector\\CTavra_PDADetectorPrint", 80, 85, 92, 97};
}

void CTavra_PDADetectorPrint::FillTable(const CTavraCommonDetectorMethod& common) {
    const TAVRA_SPECTRUM_PARS& s = common.m_SpectrumPars;
    // The outer empty cells and the six equal widths are repeated in the value row, so that each
    // number stands under its heading.
    AddRow({{kShare, FORMAT_TEXT, L""},
            {kColumnWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_START_WL)},
            {kColumnWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_STOP_WL)},
            {kColumnWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_SAMPLE_BW)},
            {kColumnWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_REF_WL)},
            {kColumnWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_REF_BW)},
            {kColumnWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_REF_USE)},
            {kShare, FORMAT_TEXT, L""}});
    // The cells follow the order of the heading row, so a column added or moved there must change
    // here too. Any nonzero dwRefUse prints as yes.
    AddRow({{kShare, FORMAT_TEXT, L""},
            {kColumnWidth, FORMAT_FRAMED, Number(s.wStartWL)},
            {kColumnWidth, FORMAT_FRAMED, Number(s.wStopWL)},
            {kColumnWidth, FORMAT_FRAMED, Number(s.wSampleBW)},
            {kColumnWidth, FORMAT_FRAMED, Number(s.wRefWL)},
            {kColumnWidth, FORMAT_FRAMED, Number(s.wRefBW)},
            {kColumnWidth, FORMAT_FRAMED, Text(s.dwRefUse ? IDS_TAVRA_PRN_YES : IDS_TAVRA_PRN_NO)},
            {kShare, FORMAT_TEXT, L""}});
    AddSpacer();
    CString rate, timeConstant;
    rate.Format(L": %d Hz", int(common.m_ConfigPars.wSpectrumRate));
    // The division turns thousandths of a second into seconds, shown with two decimals: 2000
    // prints as 2.00 s and 120 as 0.12 s.
    timeConstant.Format(L": %.2lf s", common.m_ConfigPars.wTimeConstant / 1000.0);
    AddRow({{kLabelWidth, FORMAT_TEXT, Text(IDS_TAVRA_PRN_SAMPLING_RATE)},
            {kShare, FORMAT_TEXT, rate},
            {kLabelWidth, FORMAT_TEXT, Text(IDS_TAVRA_PRN_TIME_CONSTANT)},
            {kShare, FORMAT_TEXT, timeConstant},
            {kLabelWidth, FORMAT_TEXT, Text(IDS_TAVRA_PRN_SPEED_MODE)},
            {kShare, FORMAT_TEXT, L": " + TavraValueText(TavraValueList::SpeedMode, common.m_ModePars.wSpeedMode)}});
}
