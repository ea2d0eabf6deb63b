/*
 * Builds the collector's method report as a grid of cells and leaves the printing itself to
 * CSDKTablePrint. PreparePrinting finds the configurations and the method, preferring those named
 * by SetSource, and copies their values into the table while the lent device is locked. The Add
 * methods append rows at the end of the table, so the order of their calls is the order on paper.
 * The height of the fraction header depends on the font, so AddFraction stores that row's index
 * and BeginPrinting sets the height again before the base lays the table out.
 */
#include "Pemra_FRCPrint.h"

#include <iterator>
#include <optional>

#include <afxmt.h>

#include "PemraMethodTexts.h"
#include "PemraRacks.h"
#include "PemraTexts.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPageConfigs.h"
#include "Device.h"
#include "Units.h"
#include "kvobase.h"
#include "pemra_print_ids.h"

namespace {

constexpr int kPemraTitleKey = 10000;
constexpr int kPemraShare = -1;
constexpr int kPemraBeepBits = 4;
// Kept in tenths so that the height can be worked out in whole numbers.
constexpr int kPemraHeaderTenths = 27;  // the header row is 2.7 text rows high

// The arguments go to a printf-style Format, so their types must match the placeholders, and
// strings are passed as GetString() pointers. Several formats come from string resources, whose
// placeholders must then agree with the callers here.
template <class... A>
CString PemraFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

CString PemraLabel(UINT id) { return LoadPemraText(id); }
CString PemraLabel(UINT id, wchar_t letter) { return PemraFormatted(LoadPemraText(id).GetString(), letter); }

// ": " and the value's text; a value outside its list shows its number.
CString PemraValue(const CString& text, int value) {
    return text.IsEmpty() ? PemraFormatted(L": %d", value) : L": " + text;
}
template <std::size_t N>
CString PemraChoiceValue(const UINT (&list)[N], int value) {
    return PemraValue(PemraChoiceText(list, value), value);
}

// The set beeper bits' names joined by "+", "---" when none is set.
CString PemraSoundValue(int mask) {
    // Only bits 0 to 3 are looked at: mask 0x15 gives the names of bits 0 and 2 joined by "+",
    // while 0x10 gives "---". Higher bits may be set in a stored mask and have no name here.
    CString names;
    for (int bit = 0; bit < kPemraBeepBits; ++bit) {
        if (!(mask & (1 << bit))) continue;
        if (!names.IsEmpty()) names += L"+";
        names += PemraChoiceText(kPemraBeepBitTexts, bit);
    }
    return names.IsEmpty() ? CString(L"---") : L": " + names;
}

// A number of a fraction row, or "---" where the row's condition ignores it.
CString PemraRowNumber(double value, bool used) { return used ? PemraFormatted(L"%.6g", value) : CString(L"---"); }

}  // namespace

// Neither pointer is owned. A null for one of them brings back its fallback: the lent print source
// for the method, the owned configurations for the other.
void CPemra_FRCPrint::SetSource(const CPemra_FRCMethod* method, IPemra_FRCConfigs* configs) {
    m_pFRCMethod = method;
    m_pConfigs = configs;
}

void CPemra_FRCPrint::SetConfigs(std::unique_ptr<IPemra_FRCConfigs> configs) { m_pOwnConfigs = std::move(configs); }

IPemra_FRCConfigs* CPemra_FRCPrint::Configs() const { return m_pConfigs ? m_pConfigs : m_pOwnConfigs.get(); }

const CPemra_FRCMethod* CPemra_FRCPrint::PrintedMethod() const {
    if (m_pFRCMethod) return m_pFRCMethod;
    // The cast gives null for a missing source or one of another type, and PreparePrinting then
    // returns false without reporting it.
    return dynamic_cast<const CPemra_FRCMethod*>(GetPrintSource());
}

CSubDeviceRWConfig* CPemra_FRCPrint::GetSubDeviceRWConfig() {
    IPemra_FRCConfigs* configs = Configs();
    return configs ? configs->GetFRCRWConfig() : nullptr;
}

CSubDeviceROConfig* CPemra_FRCPrint::GetSubDeviceROConfig() {
    IPemra_FRCConfigs* configs = Configs();
    return configs ? configs->GetFRCROConfig() : nullptr;
}

void CPemra_FRCPrint::GetTitle(CString& title) {
    // Cleared first, because the test for the fallback name looks at title itself and would
    // otherwise accept text the caller left in it.
    title.Empty();
    CString text;
    if (GetPrintText(kPemraTitleKey, text) && !text.IsEmpty()) title = text;
    if (title.IsEmpty()) title = PemraLabel(IDS_PEMRA_MODEL_NAME);
}

bool CPemra_FRCPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo)) return false;
    // The station lends the device under its lock already; holding the
    // (recursive) lock here keeps the records still for any other lender too,
    // while the table copies their values.
    std::optional<CSingleLock> deviceLock;
    // The lock object exists only when a device was lent. It is declared at function level and
    // taken before the first record is read, so it covers all the copying below and is released on
    // each return path.
    if (CDevice* device = GetPrintDevice()) deviceLock.emplace(device->GetLock(), TRUE);
    CSubDeviceRWConfig* collector = GetSubDeviceRWConfig();
    if (!collector) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    // Not null here: the collector record just tested was obtained through the same Configs().
    IPemra_FRCConfigs* configs = Configs();
    if (!configs->HasDeviceRWConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pRW");
        return false;
    }
    const CPemra_FRCMethod* method = PrintedMethod();
    if (!method) return false;
    // Comes after the checks, so a print that lacks its method or configurations fails before a
    // table is made.
    if (!MakeTable(kSource, __LINE__)) return false;
    // FORMAT_FRAMED_WRAPPED is 3, so this must stay the fourth format of the table. Adding another
    // one before it would shift the index that the header cells use.
    m_pPTable->AddFormat(m_nFontHeight, 0, m_strFontFace, RGB(0, 0, 0), CPrintGridFormat::ALIGN_CENTER, kTableMargin,
                         1, CPrintGridFormat::WRAP_WORDS);
    CString title;
    GetTitle(title);
    const CString serial = configs->GetSerialNumber();
    // The title resource takes three strings in this order: report title, collector name, serial
    // number.
    AddRow({CPrintGridCell(kPemraShare, FORMAT_TITLE,
                           PemraFormatted(PemraLabel(IDS_PEMRA_PRN_TITLE).GetString(), title.GetString(),
                                          collector->m_strName.GetString(), serial.GetString()))});
    AddSettings(*method, collector->m_Units.GetFlowUnit());
    AddSpacer();
    AddFraction(*method);
    AddSpacer();
    AddPanel(*method);
    return true;
}

void CPemra_FRCPrint::AddSettings(const CPemra_FRCMethod& m, long flowUnit) {
    // The converted number and the unit text both come from flowUnit and must stay in step. The
    // dead volume is printed in ml whatever the flow unit.
    AddPairs({{PemraLabel(IDS_PEMRA_PRN_FLOW_BY), PemraChoiceValue(kPemraFlowByTexts, m.m_nExtFlowIdx)},
              {PemraLabel(IDS_PEMRA_PRN_FLOW_RATE), PemraFormatted(L": %.6lg %s", ConvertFlow(m.m_dFlowRate, flowUnit),
                                                                    FlowUnitText(flowUnit).GetString())},
              {PemraLabel(IDS_PEMRA_PRN_DEAD_VOLUME), PemraFormatted(L": %.6lg ml", m.m_dDeadVolume)}});
    AddPairs({{PemraLabel(IDS_PEMRA_PRN_RACK, L'A'), L": " + RackTypeText(m.m_nRackAIndex)},
              {PemraLabel(IDS_PEMRA_PRN_RACK, L'B'), L": " + RackTypeText(m.m_nRackBIndex)},
              {PemraLabel(IDS_PEMRA_PRN_AFTER_LAST), PemraChoiceValue(kPemraAfterLastTexts, m.m_nAfterLast)}});
    AddPairs({{PemraLabel(IDS_PEMRA_PRN_START_TUBE), PemraFormatted(L": %d", m.m_nStartTube)},
              {PemraLabel(IDS_PEMRA_PRN_LAST_TUBE), PemraFormatted(L": %d", m.m_nLastTube)},
              {PemraLabel(IDS_PEMRA_PRN_RESET_AT), PemraChoiceValue(kPemraResetAtTexts, m.m_nResetAt)}});
}

void CPemra_FRCPrint::BeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    // The index is -1 until AddFraction has run and is not reset with the table, so it is checked
    // against the present rows before GetRowPtr uses it.
    if (m_pPTable && m_nHeaderRow >= 0 && m_nHeaderRow < m_pPTable->GetRowCount()) {
        // The font the base would settle on, taken now so that the header
        // row is laid out with the rows it heads.
        if (!m_bFontSet || m_nFontHeight == 0) MakeDefaultFont(pDC);
        // Multiplying before dividing keeps the tenths: a text row of 20 gives 540 / 10 = 54,
        // whereas 27 / 10 on its own would be 2. This must precede the base call, which lays out
        // the rows.
        m_pPTable->GetRowPtr(m_nHeaderRow)->m_nHeight = GetRowHeight(m_nFontHeight) * kPemraHeaderTenths / 10;
    }
    CSDKTablePrint::BeginPrinting(pDC, pInfo);
}

void CPemra_FRCPrint::AddFraction(const CPemra_FRCMethod& m) {
    // A first value from the font height known so far; BeginPrinting replaces it.
    const int headerHeight = GetRowHeight(m_nFontHeight) * kPemraHeaderTenths / 10;
    // Read once before any cell is set, so that all the header cells land in the same row.
    const int row = m_pPTable->GetRowCount();
    m_nHeaderRow = row;
    auto header = [&](int width, int format, const CString& text) {
        m_pPTable->SetCell(row, headerHeight, width, format, text);
    };
    // An empty cell of one share stands on each side of the framed columns. The data rows repeat
    // this pattern, which keeps their cells under the headers.
    header(kPemraShare, FORMAT_TEXT, L"");
    header(kColumnWidths[0], FORMAT_FRAMED_WRAPPED, L"");
    // The row number column has no heading, so column 1 takes IDS_PEMRA_FC_HEADER_FIRST and column
    // 11 takes that id plus 10. The heading strings therefore need consecutive ids in column
    // order.
    for (int c = 1; c < static_cast<int>(std::size(kColumnWidths)); ++c)
        header(kColumnWidths[c], FORMAT_FRAMED_WRAPPED, PemraLabel(IDS_PEMRA_FC_HEADER_FIRST + c - 1));
    header(kPemraShare, FORMAT_TEXT, L"");

    // The signal names are those the method was edited with; a row whose
    // signal is not among them names none.
    for (std::size_t i = 0; i < m.m_FCTable.size(); ++i) {
        const FCTableRow& r = m.m_FCTable[i];
        // Conditions 0 and 1 use neither pair of limits, 2 uses the levels alone and 3 the slopes
        // alone. Any other value, such as 4, prints both pairs.
        const bool levels = r.Condition != 0 && r.Condition != 1 && r.Condition != 3;
        const bool slopes = r.Condition != 0 && r.Condition != 1 && r.Condition != 2;
        // One entry for each element of kColumnWidths, in the same order. The loop below picks the
        // width by the cell's index, so a new column needs a width and a heading as well.
        const CString cells[] = {PemraFormatted(L"%d", static_cast<int>(i) + 1),
                                 r.Name,
                                 PemraFormatted(L"%.6g", r.StartTime),
                                 PemraFormatted(L"%.6g", r.StopTime),
                                 PemraFormatted(L"%.6g", r.FracVolume),
                                 PemraSignalName(m.m_ExtSignalDataArr, r.Index),
                                 PemraChoiceText(kPemraConditionTexts, r.Condition),
                                 PemraRowNumber(r.StartLevel, levels),
                                 PemraRowNumber(r.StopLevel, levels),
                                 PemraRowNumber(r.StartSlope, slopes),
                                 PemraRowNumber(r.StopSlope, slopes),
                                 PemraFormatted(L"%d", r.Filter)};
        const int at = m_pPTable->GetRowCount();
        const int height = GetRowHeight(m_nFontHeight);
        m_pPTable->SetCell(at, height, kPemraShare, FORMAT_TEXT, L"");
        for (std::size_t c = 0; c < std::size(cells); ++c)
            m_pPTable->SetCell(at, height, kColumnWidths[c], FORMAT_FRAMED, cells[c]);
        m_pPTable->SetCell(at, height, kPemraShare, FORMAT_TEXT, L"");
    }
}

void CPemra_FRCPrint::AddPanel(const CPemra_FRCMethod& m) {
    AddPairs({{PemraLabel(IDS_PEMRA_PRN_LEAKAGE_USE), PemraChoiceValue(kPemraLeakModeTexts, m.m_nLeakMode)},
              {PemraLabel(IDS_PEMRA_PRN_REMOTE_KEYLOCK), PemraChoiceValue(kPemraKeyLockTexts, m.m_nKeyLock)},
              {PemraLabel(IDS_PEMRA_PRN_ANALOG_INPUT_MODE), PemraChoiceValue(kPemraAnalogInputTexts, m.m_nAInCfg)}});
    AddPairs({{PemraLabel(IDS_PEMRA_PRN_DIG_INPUT_MODE, L'1'), PemraChoiceValue(kPemraDigitalInputTexts, m.m_nDIn1Cfg)},
              {PemraLabel(IDS_PEMRA_PRN_DIG_INPUT_MODE, L'2'), PemraChoiceValue(kPemraDigitalInputTexts, m.m_nDIn2Cfg)},
              {PemraLabel(IDS_PEMRA_PRN_DIG_OUTPUT_MODE, L'1'),
               PemraChoiceValue(kPemraDigitalOutputTexts, m.m_nDOutCfg)}});
    // This row is set cell by cell because its second value is wider than the first: with the
    // closing empty label it adds up to three label widths and three shares.
    const int row = m_pPTable->GetRowCount();
    const int height = GetRowHeight(m_nFontHeight);
    m_pPTable->SetCell(row, height, kLabelWidth, FORMAT_TEXT, PemraLabel(IDS_PEMRA_PRN_BRIGHTNESS));
    m_pPTable->SetCell(row, height, kPemraShare, FORMAT_TEXT, PemraValue(PemraBrightnessText(m.m_nBrightness),
                                                                          m.m_nBrightness));
    m_pPTable->SetCell(row, height, kLabelWidth, FORMAT_TEXT, PemraLabel(IDS_PEMRA_PRN_SOUND_SETTINGS));
    // Takes two shares, as the joined names of up to four sounds can be long.
    m_pPTable->SetCell(row, height, 2 * kPemraShare, FORMAT_TEXT, PemraSoundValue(m.m_nBeepMask));
    m_pPTable->SetCell(row, height, kLabelWidth, FORMAT_TEXT, L"");
}
