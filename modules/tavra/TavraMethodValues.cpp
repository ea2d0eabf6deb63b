#include "TavraMethodValues.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "NearestRate.h"
#include "TavraTexts.h"

const double s_dTavra_DetectorRates[8] = {1, 2, 5, 10, 20, 50, 100, 0};
const double s_dTavra_DetectorTCs[11] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 0};

namespace {
const double kSlowRates[] = {1, 5, 0};
const double kMiddRates[] = {1, 2, 5, 10, 20, 0};
const double kFastRates[] = {1, 2, 5, 10, 20, 50, 100, 0};
const double kSlowTCs[] = {0.2, 0.5, 1, 2, 5, 10, 0};
const double kMiddTCs[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 0};
const double kFastTCs[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 0};

// The position of the table entry nearest to `value` by ratio; the earlier
// entry on a tie.
int nearestByRatio(double value, const double* table, int count) {
    int best = 0;
    double bestRatio = 0.0;
    for (int i = 0; i < count; ++i) {
        const double ratio = std::max(value / table[i], table[i] / value);
        if (i == 0 || ratio < bestRatio) {
            best = i;
            bestRatio = ratio;
        }
    }
    return best;
}

CString formatList(const double* list, LPCTSTR format) {
    CString text;
    if (!list) return text;
    for (int i = 0; list[i] > 0; ++i) {
        CString item;
        item.Format(format, list[i]);
        if (i > 0) text += L", ";
        text += item;
    }
    return text;
}
}  // namespace

const double* GetTavraRateList(int speedMode) {
    return speedMode == 0 ? kSlowRates : speedMode == 2 ? kFastRates : kMiddRates;
}

const double* GetTavraTimeConstantList(int speedMode) {
    return speedMode == 0 ? kSlowTCs : speedMode == 2 ? kFastTCs : kMiddTCs;
}

void FindBestRate(WORD& rate, int& index) {
    const double value = rate == 0 ? 1.0 : rate;
    index = nearestByRatio(value, s_dTavra_DetectorRates, 7);
    rate = static_cast<WORD>(s_dTavra_DetectorRates[index]);
}

void FindBestTimeConstant(WORD& timeConstantMs, int& index) {
    const double value = timeConstantMs == 0 ? 1.0 : timeConstantMs / 1000.0;
    index = nearestByRatio(value, s_dTavra_DetectorTCs, 10);
    // Rounded to whole milliseconds: a table value that binary cannot hold
    // exactly must never lose one.
    timeConstantMs = static_cast<WORD>(s_dTavra_DetectorTCs[index] * 1000.0 + 0.5);
}

double GetMinPeakWidth(int rateIndex) { return MinPeakWidthMinutes(s_dTavra_DetectorRates, rateIndex); }

CString FormatMinPeakWidth(int rateIndex) {
    return FormatMinPeakWidthHint(LoadModuleString(IDS_TAVRA_MIN_PEAK_WIDTH), s_dTavra_DetectorRates, rateIndex);
}

bool IsValueInList(WORD value, const double* list) {
    if (!list) return false;
    for (int i = 0; list[i] > 0; ++i)
        if (value == static_cast<long>(list[i])) return true;
    return false;
}

CString FormatValueList(const double* list) { return formatList(list, L"%.0lf"); }

bool IsMsValueInSecondsList(WORD valueMs, const double* list) {
    if (!list) return false;
    for (int i = 0; list[i] > 0; ++i)
        if (valueMs == static_cast<long>(list[i] * 1000.0 + 0.5)) return true;
    return false;
}

CString FormatSecondsList(const double* list) { return formatList(list, L"%.4g"); }

DWORD GetRequiredBaudRate(const TAVRA_CONFIG_PARS* config, const TAVRA_SPECTRUM_PARS* spectrum) {
    if (!config) return 16800;
    const std::uint64_t base = (std::uint64_t{config->wChannelRate} + 21) * 80;
    if (!spectrum) return static_cast<DWORD>(base * 10);
    // The record comes from a stored method: a stop below the start or a
    // rate and span whose product passes 32 bits would wrap to a small
    // number and let any baud rate pass. Such a spectrum needs more than any
    // line can carry.
    if (spectrum->wStopWL < spectrum->wStartWL) return kUnreachableBaudRate;
    const std::uint64_t span = std::uint64_t{spectrum->wStopWL} - spectrum->wStartWL + 8;
    const std::uint64_t rate = (base + span * config->wSpectrumRate * 4) * 10;
    return rate > kUnreachableBaudRate ? kUnreachableBaudRate : static_cast<DWORD>(rate);
}

void MakeValidFileName(CString& name) {
    static constexpr wchar_t kInvalid[] = L"<>:/\\|?*\"";
    for (int i = 0; i < name.GetLength(); ++i)
        if (wcschr(kInvalid, name[i])) name.SetAt(i, L'_');
}
