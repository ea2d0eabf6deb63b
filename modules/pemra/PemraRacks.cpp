/*
 * Maps a rack type number to its name, tube count and tube volume through one constant table.
 * Every lookup goes through Rack, so the range check sits in one place and the other functions can
 * take a type number unchecked.
 */
#include "PemraRacks.h"

#include <iterator>

namespace {
struct RackTypeInfo {
    LPCTSTR text;
    int tubes;
    double volume;
};

// Indexed by type; anything outside the table is the first entry.
constexpr RackTypeInfo kRackTypes[] = {
    {L"---- (0x0, 0ml)", 0, 0.0},
    {L"RK8 (6x8, 8ml)", 48, 8.0},
    {L"RK21 (6x6, 21ml)", 36, 21.0},
    {L"RK40 (4x6, 40ml)", 24, 40.0},
};

const RackTypeInfo& Rack(int type) {
    if (type < 0 || type >= static_cast<int>(std::size(kRackTypes))) return kRackTypes[PEMRA_RACK_NONE];
    return kRackTypes[type];
}
}  // namespace

CString RackTypeText(int type) { return Rack(type).text; }
int TubeCount(int type) { return Rack(type).tubes; }
double TubeVolume(int type) { return Rack(type).volume; }
int TotalTubes(int typeA, int typeB) { return TubeCount(typeA) + TubeCount(typeB); }

double MinTubeVolume(int typeA, int typeB) {
    const double a = TubeVolume(typeA), b = TubeVolume(typeB);
    // With 8 ml on A and 21 ml on B the answer is 8. A position without a rack has volume 0 and
    // must not win the comparison.
    if (a > 0.0 && b > 0.0) return b < a ? b : a;
    if (a > 0.0) return a;
    if (b > 0.0) return b;
    return 0.0;
}

CString TubeName(int typeA, int typeB, int tube) {
    CString name(L"--");
    if (tube < 1) return name;
    if (tube <= TubeCount(typeA)) {
        name.Format(L"A%d", tube);
        return name;
    }
    // With RK21 on A (36 tubes) and RK40 on B (24), tube 40 is B4, while tube 61 gives 25, is past
    // rack B and stays "--".
    const int onB = tube - TubeCount(typeA);
    if (onB <= TubeCount(typeB)) name.Format(L"B%d", onB);
    return name;
}
