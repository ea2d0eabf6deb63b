/*
 * Holds the value lists of the channel method and turns stored indexes into texts. A method stores
 * positions in these lists, not the texts, so the order of the entries is part of the stored
 * format. The text functions test the index before they touch a table and fall back to the bare
 * number.
 */
#include "UlmarDAD_DetectorMethodValues.h"

#include "ModuleText.h"
#include "NearestRate.h"
#include "UlmarDADMethodFields.h"
#include "kvobase.h"
#include "ulmardad_method_ids.h"

namespace {

constexpr LPCTSTR kUlmarDADValuesSource = L"UlmarDAD_Detector\\UlmarDAD_DetectorMethodValues";

CString UlmarDADIndexText(long index) {
    CString text;
    text.Format(L"%ld", index);
    return text;
}

template <class Table>
CString UlmarDADListText(const Table& table, int count, long index) {
    // The count leaves out the closing entry, so time constant 7 shows as "7" and never reaches
    // the null pointer.
    if (index >= 0 && index < count) return table[index];
    return UlmarDADIndexText(index);
}

}  // namespace

// s_dUlmarDADRates, which the channel matches against, holds the same values; the two must agree
// for an index to mean the same rate in both.
const double g_dUlmarDADRates[kUlmarDADRateCount + 1] = {20.0, 10.0, 5.0, 2.0, 1.0, 0.0};

// Older firmware is offered the first four entries, so the longer times must stay at the end.
const LPCTSTR g_szUlmarDADTimeConstants[kUlmarDADTimeConstantCount + 1] = {
    L"0.5 s", L"0.75 s", L"1 s", L"2 s", L"4 s", L"8 s", L"16 s", nullptr};

const LPCTSTR g_szUlmarDADDFunctions[kUlmarDADDFunctionCount + 1] = {
    L"D", L"A+B", L"A-B", L"(A+B)/2", L"(A-B)/2", L"max(A,B)", L"A/B", L"-A", L"|A|", nullptr};

const UINT g_nUlmarDADLampStateIds[4] = {IDS_ULMARDAD_LAMP_KEEP, IDS_ULMARDAD_LAMP_ON, IDS_ULMARDAD_LAMP_OFF, 0};

bool UlmarDADMatchRate(double& rate, unsigned& index) {
    const long nearest = NearestRateIndex(rate, g_dUlmarDADRates);
    // The lookup's negative answer is tested before either argument is written, so a refused rate
    // leaves both as they were.
    if (nearest < 0) {
        KvoAssertFailed(kUlmarDADValuesSource, __LINE__, L"dRate>0");
        return false;
    }
    index = static_cast<unsigned>(nearest);
    rate = g_dUlmarDADRates[nearest];
    return true;
}

double UlmarDADMinPeakWidth(int index) { return MinPeakWidthMinutes(g_dUlmarDADRates, index); }

CString FormatUlmarDADMinPeakWidth(int index) {
    return FormatMinPeakWidthHint(LoadModuleText(IDS_ULMARDAD_MIN_PEAK_WIDTH, L"(Min. peak width at base %.4lf min)"),
                                  g_dUlmarDADRates, index);
}

CString UlmarDADTimeConstantText(long index) {
    return UlmarDADListText(g_szUlmarDADTimeConstants, kUlmarDADTimeConstantCount, index);
}

CString UlmarDADDFunctionText(long index) {
    return UlmarDADListText(g_szUlmarDADDFunctions, kUlmarDADDFunctionCount, index);
}

CString UlmarDADLampStateText(long index) {
    // The lamp constants run from 0 to 2 and index the string ids directly; 3 would pick the
    // closing 0.
    if (index < ULMARDAD_LAMP_KEEP || index > ULMARDAD_LAMP_OFF) return UlmarDADIndexText(index);
    CString text;
    text.LoadString(g_nUlmarDADLampStateIds[index]);
    return text;
}
