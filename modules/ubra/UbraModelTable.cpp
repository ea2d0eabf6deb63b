#include "UbraModelTable.h"

#include <cwchar>

namespace {

struct UbraModel {
    const wchar_t* name;
    double maxFlow;      // ml/min
    double maxPressure;  // MPa
};

constexpr UbraModel kModels[] = {
    {L"Ubra S 50", 50.0, 30.0},  {L"Ubra S 100", 100.0, 15.0}, {L"Ubra S 300", 300.0, 7.0},
    {L"Ubra S 10", 10.0, 40.0},  {L"Zorva 10PP", 10.0, 40.0},  {L"Ubra 250", 250.0, 6.89},
    {L"Ubra 300", 300.0, 6.89},  {L"Ubra 400", 400.0, 5.0},    {L"Ubra S 200", 200.0, 10.0},
};
constexpr long kModelCount = static_cast<long>(sizeof kModels / sizeof kModels[0]);

// A head the table does not know is taken as the smallest and strongest one:
// its limits never let a method ask more of a pump than any model gives.
constexpr double kOtherMaxFlow = 10.0;
constexpr double kOtherMaxPressure = 40.0;

// Below this maximum the pump counts its pressure in 0.01 MPa.
constexpr double kLowPressureHead = 6.999;

bool InTable(long index) { return index >= 0 && index < kModelCount; }

// The decimal number from `pos` on (leading zeros allowed, digits only up
// to the first non-digit); -1 without a digit or past a sane size.
long NumberFrom(const CString& text, int pos) {
    long value = 0;
    int digits = 0;
    for (int i = pos; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9') break;
        if (value > 100000) return -1;
        value = value * 10 + (c - L'0');
        ++digits;
    }
    return digits ? value : -1;
}

bool StartsWith(const CString& text, const wchar_t* prefix) {
    const size_t n = std::wcslen(prefix);
    return static_cast<size_t>(text.GetLength()) >= n && std::wcsncmp(text.GetString(), prefix, n) == 0;
}

}  // namespace

// An index the table does not reach names no model: the walk ends at the
// table's end without one.
CString GetModelName(long index) { return InTable(index) ? kModels[index].name : L"Ubra Unknown"; }

double GetModelMaxFlow(long index) { return InTable(index) ? kModels[index].maxFlow : kOtherMaxFlow; }

double GetModelMaxPressure(long index) { return InTable(index) ? kModels[index].maxPressure : kOtherMaxPressure; }

long ModelIndexFromText(const CString& model) {
    if (StartsWith(model, L"ZORVA010PP")) return UBRA_MODEL_ZORVA10PP;
    if (StartsWith(model, L"UBRAS")) {
        switch (NumberFrom(model, 5)) {
        case 10: return 3;
        case 50: return 0;
        case 100: return 1;
        case 200: return 8;
        case 300: return 2;
        default: return UBRA_MODEL_UNKNOWN;
        }
    }
    switch (NumberFrom(model, 4)) {
    case 250: return 5;
    case 300: return 6;
    case 400: return 7;
    default: return UBRA_MODEL_UNKNOWN;
    }
}

double UbraPressureScale(long index) { return GetModelMaxPressure(index) < kLowPressureHead ? 0.01 : 0.1; }

bool UbraHasFineHead(long index) { return index == UBRA_MODEL_S10 || index == UBRA_MODEL_ZORVA10PP; }
