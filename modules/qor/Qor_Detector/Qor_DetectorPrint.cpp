/*
 * Turns the settings in the detector method's common part into the rows of the printed report.
 * FillTable sets the order and hands the same read-only method record to one helper per block, so
 * the helpers share no state beyond the table they append to. What is printed comes from the
 * method, while the number of channel rows and the series-18 block depend on the device
 * configurations. Settings stored as list indexes are printed through the same text tables that
 * fill the method pages' lists, so a change to those tables shows in both places.
 */
#include "Qor_DetectorPrint.h"

#include "QorCommonDetectorMethod.h"
#include "QorMethodValues.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "qor_pages_ids.h"
#include "qor_print_ids.h"

namespace {

constexpr int kQorLetterWidth = 60;
constexpr int kQorColumnWidth = 100;
// Used for the empty outer cells on both sides of the framed columns.
constexpr int kQorShare = -1;
// Matches the five sound check boxes of the third method page; a higher bit in the mask is not
// printed.
constexpr int kQorSoundBits = 5;

// The arguments go on to a C-style variable argument list, which converts nothing to suit the
// format. Each caller must therefore cast to the type its specifier names, such as int for %d or
// long for %ld.
template <class... A>
CString QorFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

// A value cell's text: ": " and the value.
CString QorValue(const CString& text) { return L": " + text; }

// Fills the unused places of a row, so that AddPairs still gets three pairs.
CString QorEmpty() { return CString(); }

}  // namespace

// The configuration is tested first because the channel's record is looked up in one of its
// members.
CSubDeviceRWConfig* CQor_DetectorPrint::GetSubDeviceRWConfig() {
    CQorRWConfig* config = GetQorRWConfig();
    return config ? ChannelRecord(config->m_Qor_DetectorConfig) : nullptr;
}

CSubDeviceROConfig* CQor_DetectorPrint::GetSubDeviceROConfig() {
    CQorROConfig* config = GetQorROConfig();
    return config ? ChannelRecord(config->m_Qor_DetectorConfig) : nullptr;
}

CQorPrint::Checks CQor_DetectorPrint::GetChecks() const {
    return Checks{L"Qor_Detector\\CQor_DetectorPrint", 84, 86, 88, 93, 97};
}

// Both device configurations must exist by now: they are used here and in AddChannelTable without
// a null test.
void CQor_DetectorPrint::FillTable(const CQorCommonDetectorMethod& common) {
    AddSpacer();
    AddChannelTable(common);
    AddSpacer();
    AddSettings(common);
    // The older instruments have none of the settings beyond the D channel,
    // and no analog outputs to print.
    if (!GetQorROConfig()->IsSeries18Model()) return;
    AddSeries18Settings(common);
    AddSpacer();
    AddAnalogOutputs(common);
}

void CQor_DetectorPrint::AddChannelTable(const CQorCommonDetectorMethod& common) {
    AddRow({{kQorShare, FORMAT_TEXT, L""},
            {kLabelWidth, FORMAT_FRAMED, Text(IDS_QOR_PRN_CHANNEL)},
            {kLabelWidth, FORMAT_FRAMED, Text(IDS_QOR_PRN_WAVELENGTH)},
            {kQorShare, FORMAT_TEXT, L""}});
    // The rows stop at the configured number of channels and at the records
    // the configuration holds.
    const long channels = GetQorRWConfig()->m_nChannels;
    // The row index gives both the letter and the wavelength: index 0 prints A, index 2 prints C.
    // A channel count of zero leaves the heading row alone.
    for (int i = 0; i < channels && i < CQorRWConfig::DETECTOR_RECORDS; ++i)
        AddRow({{kQorShare, FORMAT_TEXT, L""},
                {kLabelWidth, FORMAT_FRAMED, QorFormatted(L"%c", wchar_t(L'A' + i))},
                {kLabelWidth, FORMAT_FRAMED, QorFormatted(L"%ld nm", static_cast<long>(common.m_nWavelength[i]))},
                {kQorShare, FORMAT_TEXT, L""}});
}

void CQor_DetectorPrint::AddSettings(const CQorCommonDetectorMethod& common) {
    // The rate is rounded to a whole number, so 10.0 prints as ": 10 Hz".
    AddPairs({{Text(IDS_QOR_PRN_SAMPLE_RATE), QorFormatted(L": %.0lf Hz", common.m_dRate)},
              {Text(IDS_QOR_PRN_TIME_CONSTANT), QorValue(QorListText(g_szQorTimeConstTexts, common.m_nTimeConstIdx))},
              {Text(IDS_QOR_PRN_BAND_WIDTH), QorFormatted(L": %d nm", int(common.m_nBandWidth))}});
    AddPairs({{Text(IDS_QOR_PRN_LAMP_STATE), QorValue(QorListText(g_nQorLampStateIds, common.m_nLampState))},
              {Text(IDS_QOR_PRN_LAMP_TURN_MODE),
               QorValue(Text(common.m_bAutoLampMode ? IDS_QOR_LAMP_MODE_ENABLED : IDS_QOR_LAMP_MODE_DISABLED))},
              {Text(IDS_QOR_PRN_START_AUTOZERO),
               QorValue(Text(common.m_bStartAutozero ? IDS_QOR_PRN_YES : IDS_QOR_PRN_NO))}});
    // The threshold is printed only when the D function's index is 6. With any other function its
    // label and value stay blank, though the method may still hold a threshold.
    const bool ratio = common.m_nDFunc == kDFuncRatio;
    AddPairs({{Text(IDS_QOR_PRN_D_FUNCTION), QorValue(QorListText(g_szQorDFunctionTexts, common.m_nDFunc))},
              {ratio ? Text(IDS_QOR_PRN_AB_THRESHOLD) : QorEmpty(),
               ratio ? QorFormatted(L": %0.2lf mAU", common.m_dDThreshold) : QorEmpty()},
              {QorEmpty(), QorEmpty()}});
}

void CQor_DetectorPrint::AddSeries18Settings(const CQorCommonDetectorMethod& common) {
    // These three texts serve as format strings. The input and output labels must hold one
    // character specifier, for '1' or '2', and the threshold label one string specifier, for "S1"
    // or "S2"; an edited or translated resource has to keep them.
    const CString inputLabel = Text(IDS_QOR_PRN_DIG_INPUT_MODE);
    const CString outputLabel = Text(IDS_QOR_PRN_DIG_OUTPUT_MODE);
    const CString thresholdLabel = Text(IDS_QOR_PRN_THRESHOLD);
    AddPairs({{Text(IDS_QOR_PRN_LEAKAGE_USE), QorValue(QorListText(g_nQorLeakModeIds, common.m_nLeakMode))},
              {QorFormatted(inputLabel.GetString(), L'1'), QorValue(QorListText(g_nQorInputModeIds, common.m_nDInCfg[0]))},
              {QorFormatted(inputLabel.GetString(), L'2'),
               QorValue(QorListText(g_nQorInputModeIds, common.m_nDInCfg[1]))}});
    AddPairs({{Text(IDS_QOR_PRN_NEGATIVE_RANGE),
               QorValue(QorListText(g_nQorNegativeRangeIds, common.m_nNegativeRange))},
              {QorFormatted(outputLabel.GetString(), L'1'),
               QorValue(QorListText(g_nQorOutputModeIds, common.m_nDOutCfg[0]))},
              {QorFormatted(outputLabel.GetString(), L'2'),
               QorValue(QorListText(g_nQorOutputModeIds, common.m_nDOutCfg[1]))}});
    AddPairs({{QorFormatted(thresholdLabel.GetString(), L"S1"), QorFormatted(L": %d mAU", int(common.m_nDOThresh[0]))},
              {QorFormatted(thresholdLabel.GetString(), L"S2"), QorFormatted(L": %d mAU", int(common.m_nDOThresh[1]))},
              {QorEmpty(), QorEmpty()}});
    AddPairs({{Text(IDS_QOR_PRN_REMOTE_KEYLOCK), QorValue(QorListText(g_nQorKeyLockIds, common.m_nRemoteKeyLock))},
              {Text(IDS_QOR_PRN_DISPLAY_SELECTION),
               QorValue(QorListText(g_szQorDisplayChannelTexts, common.m_nChanSel))},
              {Text(IDS_QOR_PRN_BRIGHTNESS), QorValue(QorListText(g_szQorBrightnessTexts, common.m_nBrightness))}});
    // Joins the names of the set bits with plus signs. A mask of 5 has bits 0 and 2 set and gives
    // the keyboard and warnings texts with "+" between them; a mask with none of the five bits
    // prints "---".
    CString sound;
    for (int bit = 0; bit < kQorSoundBits; ++bit) {
        if (!(common.m_nBeepMask & (1L << bit))) continue;
        if (!sound.IsEmpty()) sound += L"+";
        // The sound strings' ids must stay consecutive and in the order of the mask's bits, since
        // the bit number is added to the first id.
        sound += Text(IDS_QOR_PRN_SOUND_KEYBOARD + bit);
    }
    AddPairs({{Text(IDS_QOR_PRN_SOUND_SETTINGS), QorValue(sound.IsEmpty() ? CString(L"---") : sound)}});
}

void CQor_DetectorPrint::AddAnalogOutputs(const CQorCommonDetectorMethod& common) {
    AddRow({{kQorShare, FORMAT_TEXT, L""},
            {kQorLetterWidth, FORMAT_FRAMED, Text(IDS_QOR_PRN_CHANNEL)},
            {kQorColumnWidth, FORMAT_FRAMED, Text(IDS_QOR_HEAD_RATIO)},
            {kQorColumnWidth, FORMAT_FRAMED, Text(IDS_QOR_HEAD_OFFSET)},
            {kQorShare, FORMAT_TEXT, L""}});
    // These cells stand under headings, so their texts go without the leading colon. The ratio is
    // an index into its text list, while the offset is printed as the stored number.
    for (int k = 0; k < CQorCommonDetectorMethod::ANALOG_OUTPUTS; ++k)
        AddRow({{kQorShare, FORMAT_TEXT, L""},
                {kQorLetterWidth, FORMAT_FRAMED, QorFormatted(L"%c", wchar_t(L'A' + k))},
                {kQorColumnWidth, FORMAT_FRAMED, QorListText(g_szQorRatioTexts, common.m_nARatio[k])},
                {kQorColumnWidth, FORMAT_FRAMED, QorFormatted(L"%d", int(common.m_nAOffset[k]))},
                {kQorShare, FORMAT_TEXT, L""}});
}
