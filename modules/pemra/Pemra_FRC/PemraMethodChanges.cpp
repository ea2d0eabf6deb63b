/*
 * Turns the differences between two fraction methods into finished messages for a sink.
 * RecordPemraMethodChanges compares the general fields and hands the fraction table to
 * RecordPemraRowChanges. Both send through one PemraChangeWriter, which loads the text for an id,
 * fills in the old and new values and calls the sink at once. The order of the comparisons is
 * therefore the order of the messages. Nothing is kept between calls, and neither method is
 * changed.
 */
#include "PemraMethodChanges.h"

#include <cmath>
#include <cstddef>

#include "PemraMethodTexts.h"
#include "PemraRacks.h"
#include "PemraTexts.h"
#include "Pemra_FRCMethod.h"
#include "Units.h"
#include "pemra_audit_ids.h"

namespace {

constexpr double kPemraAuditTolerance = 1e-6;
// Bits 0 to 3 of the beep mask are compared, and each bit number also picks its text from
// kPemraBeepBitTexts.
constexpr int kPemraAuditBeepBits = 4;

bool PemraAuditDiffers(double a, double b) { return std::fabs(a - b) >= kPemraAuditTolerance; }

// A choice value's text; one outside its list shows its number, so the log
// never names a setting the method does not hold.
CString PemraAuditNumberIfEmpty(CString text, int value) {
    // Empty text is the sign that a value has no name, so an unnamed 9 comes out as "9".
    if (text.IsEmpty()) text.Format(L"%d", value);
    return text;
}

// N is deduced from the array, so a list that grows needs no change here.
template <std::size_t N>
CString PemraAuditName(const UINT (&list)[N], int value) {
    return PemraAuditNumberIfEmpty(PemraChoiceText(list, value), value);
}

class PemraChangeWriter {
public:
    explicit PemraChangeWriter(const PemraMethodChangeSink& sink) : m_sink(sink) {}

    // The arguments go straight into Format, so their number, order and types must match the
    // placeholders of the text loaded for this id. Strings are therefore passed as GetString()
    // pointers, not as CString objects.
    template <class... A>
    void Write(UINT id, const A&... args) {
        CString text;
        text.Format(LoadPemraText(id).GetString(), args...);
        m_sink(id, text);
    }
    template <std::size_t N>
    void Choice(UINT id, const UINT (&list)[N], int from, int to) {
        // The names are temporaries that live until the end of this statement; their pointers stay
        // valid through Write and the sink call.
        if (from != to) Write(id, PemraAuditName(list, from).GetString(), PemraAuditName(list, to).GetString());
    }
    // For values whose text comes from a function instead of a list. Unlike Choice it does not
    // compare, so the caller has to.
    void Texts(UINT id, const CString& from, int fromValue, const CString& to, int toValue) {
        Write(id, PemraAuditNumberIfEmpty(from, fromValue).GetString(),
              PemraAuditNumberIfEmpty(to, toValue).GetString());
    }

private:
    // Held by reference: the sink must outlive the writer, which holds for the local one in
    // RecordPemraMethodChanges.
    const PemraMethodChangeSink& m_sink;
};

// Both tables must have the same number of rows, because the loop runs over the size of the first
// and indexes the second with it. Rows are paired by position, so two swapped rows appear as field
// changes in both.
void RecordPemraRowChanges(const CPemra_FRCMethod& from, const CPemra_FRCMethod& to, PemraChangeWriter& w) {
    for (std::size_t i = 0; i < from.m_FCTable.size(); ++i) {
        const FCTableRow& a = from.m_FCTable[i];
        const FCTableRow& b = to.m_FCTable[i];
        // Messages count rows from 1: index 0 is row 1.
        const int row = static_cast<int>(i) + 1;
        if (a.Name != b.Name) w.Write(IDS_PEMRA_CHG_ROW_NAME, row, a.Name.GetString(), b.Name.GetString());
        if (PemraAuditDiffers(a.StartTime, b.StartTime))
            w.Write(IDS_PEMRA_CHG_ROW_START, row, a.StartTime, b.StartTime, L"min");
        if (PemraAuditDiffers(a.StopTime, b.StopTime))
            w.Write(IDS_PEMRA_CHG_ROW_STOP, row, a.StopTime, b.StopTime, L"min");
        if (PemraAuditDiffers(a.FracVolume, b.FracVolume))
            w.Write(IDS_PEMRA_CHG_ROW_VOLUME, row, a.FracVolume, b.FracVolume, L"ml");
        if (a.Condition != b.Condition)
            w.Write(IDS_PEMRA_CHG_ROW_CONDITION, row,
                    PemraAuditName(kPemraConditionTexts, a.Condition).GetString(),
                    PemraAuditName(kPemraConditionTexts, b.Condition).GetString());
        // Each side names its signal from its own method's list: the lists
        // may differ when the station's signal inputs changed between edits.
        if (a.Index != b.Index)
            w.Write(IDS_PEMRA_CHG_ROW_SIGNAL, row, PemraSignalName(from.m_ExtSignalDataArr, a.Index).GetString(),
                    PemraSignalName(to.m_ExtSignalDataArr, b.Index).GetString());
        // Levels and slopes go out without a unit argument, unlike the times and volumes above.
        if (PemraAuditDiffers(a.StartLevel, b.StartLevel))
            w.Write(IDS_PEMRA_CHG_ROW_START_LEVEL, row, a.StartLevel, b.StartLevel);
        if (PemraAuditDiffers(a.StopLevel, b.StopLevel))
            w.Write(IDS_PEMRA_CHG_ROW_STOP_LEVEL, row, a.StopLevel, b.StopLevel);
        if (PemraAuditDiffers(a.StartSlope, b.StartSlope))
            w.Write(IDS_PEMRA_CHG_ROW_START_SLOPE, row, a.StartSlope, b.StartSlope);
        if (PemraAuditDiffers(a.StopSlope, b.StopSlope))
            w.Write(IDS_PEMRA_CHG_ROW_STOP_SLOPE, row, a.StopSlope, b.StopSlope);
        if (a.Filter != b.Filter)
            w.Write(IDS_PEMRA_CHG_ROW_FILTER, row, static_cast<unsigned>(a.Filter), static_cast<unsigned>(b.Filter));
    }
}

}  // namespace

void RecordPemraMethodChanges(const CPemra_FRCMethod& a, const CPemra_FRCMethod& b, long flowUnit,
                              const PemraMethodChangeSink& sink) {
    PemraChangeWriter w(sink);
    w.Choice(IDS_PEMRA_CHG_FLOW_BY, kPemraFlowByTexts, a.m_nExtFlowIdx, b.m_nExtFlowIdx);
    // Compared in the method's own unit and converted only for the text, so the chosen display
    // unit does not affect whether a change is recorded.
    if (PemraAuditDiffers(a.m_dFlowRate, b.m_dFlowRate))
        w.Write(IDS_PEMRA_CHG_FLOW_RATE, ConvertFlow(a.m_dFlowRate, flowUnit), ConvertFlow(b.m_dFlowRate, flowUnit),
                FlowUnitText(flowUnit).GetString());
    if (PemraAuditDiffers(a.m_dDeadVolume, b.m_dDeadVolume))
        w.Write(IDS_PEMRA_CHG_DEAD_VOLUME, a.m_dDeadVolume, b.m_dDeadVolume, L"ml");
    // This test also guards the row comparison, which relies on equal sizes.
    if (a.m_FCTable.size() != b.m_FCTable.size())
        w.Write(IDS_PEMRA_CHG_TABLE_SIZE, static_cast<unsigned>(a.m_FCTable.size()),
                static_cast<unsigned>(b.m_FCTable.size()));
    else
        RecordPemraRowChanges(a, b, w);
    // Both racks share one message id; the letter passed first tells them apart.
    if (a.m_nRackAIndex != b.m_nRackAIndex)
        w.Write(IDS_PEMRA_CHG_RACK, L'A', RackTypeText(a.m_nRackAIndex).GetString(),
                RackTypeText(b.m_nRackAIndex).GetString());
    if (a.m_nRackBIndex != b.m_nRackBIndex)
        w.Write(IDS_PEMRA_CHG_RACK, L'B', RackTypeText(a.m_nRackBIndex).GetString(),
                RackTypeText(b.m_nRackBIndex).GetString());
    if (a.m_nStartTube != b.m_nStartTube) w.Write(IDS_PEMRA_CHG_START_TUBE, a.m_nStartTube, b.m_nStartTube);
    if (a.m_nLastTube != b.m_nLastTube) w.Write(IDS_PEMRA_CHG_LAST_TUBE, a.m_nLastTube, b.m_nLastTube);
    w.Choice(IDS_PEMRA_CHG_RESET_AT, kPemraResetAtTexts, a.m_nResetAt, b.m_nResetAt);
    w.Choice(IDS_PEMRA_CHG_AFTER_LAST, kPemraAfterLastTexts, a.m_nAfterLast, b.m_nAfterLast);
    if (a.m_nBrightness != b.m_nBrightness)
        w.Texts(IDS_PEMRA_CHG_BRIGHTNESS, PemraBrightnessText(a.m_nBrightness), a.m_nBrightness,
                PemraBrightnessText(b.m_nBrightness), b.m_nBrightness);
    // One message per changed bit: a mask going from 5 to 6 reports bit 0 cleared and bit 1 set,
    // while bit 2 stays silent.
    for (int bit = 0; bit < kPemraAuditBeepBits; ++bit) {
        const bool was = (a.m_nBeepMask >> bit) & 1;
        const bool is = (b.m_nBeepMask >> bit) & 1;
        if (was != is)
            w.Write(is ? IDS_PEMRA_CHG_BEEP_SET : IDS_PEMRA_CHG_BEEP_CLEARED,
                    PemraChoiceText(kPemraBeepBitTexts, bit).GetString());
    }
    w.Choice(IDS_PEMRA_CHG_KEY_LOCK, kPemraKeyLockTexts, a.m_nKeyLock, b.m_nKeyLock);
    w.Choice(IDS_PEMRA_CHG_LEAK_MODE, kPemraLeakModeTexts, a.m_nLeakMode, b.m_nLeakMode);
    // As with the racks, the two inputs share an id and the leading character names the input.
    if (a.m_nDIn1Cfg != b.m_nDIn1Cfg)
        w.Write(IDS_PEMRA_CHG_DIN_CFG, L'1',
                PemraAuditName(kPemraDigitalInputTexts, a.m_nDIn1Cfg).GetString(),
                PemraAuditName(kPemraDigitalInputTexts, b.m_nDIn1Cfg).GetString());
    if (a.m_nDIn2Cfg != b.m_nDIn2Cfg)
        w.Write(IDS_PEMRA_CHG_DIN_CFG, L'2',
                PemraAuditName(kPemraDigitalInputTexts, a.m_nDIn2Cfg).GetString(),
                PemraAuditName(kPemraDigitalInputTexts, b.m_nDIn2Cfg).GetString());
    if (a.m_nDOutCfg != b.m_nDOutCfg)
        w.Write(IDS_PEMRA_CHG_DOUT_CFG, L'1',
                PemraAuditName(kPemraDigitalOutputTexts, a.m_nDOutCfg).GetString(),
                PemraAuditName(kPemraDigitalOutputTexts, b.m_nDOutCfg).GetString());
    w.Choice(IDS_PEMRA_CHG_AIN_CFG, kPemraAnalogInputTexts, a.m_nAInCfg, b.m_nAInCfg);
}
