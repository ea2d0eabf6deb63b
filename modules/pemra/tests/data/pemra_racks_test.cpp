// The rack types: tubes, volumes and texts by type, tube numbering over
// rack A then rack B, the smaller tube volume, and the rack record's text.
#include <gtest/gtest.h>

#include "PemraRacks.h"
#include "RackRecord.h"

namespace {

// Checks the rack functions with tables of input and expected result, then the text of a rack
// record. Each table row streams its inputs, so a failing row can be told apart. A type outside 1
// to 3 counts as no rack, with 0 tubes and 0 ml, and the numbering, total and minimum tests build
// on that.
TEST(PemraRacks, TypesAndUnknownTypes) {
    struct Case {
        int type;
        const wchar_t* text;
        int tubes;
        double volume;
    } cases[] = {
        {0, L"---- (0x0, 0ml)", 0, 0.0},  {1, L"RK8 (6x8, 8ml)", 48, 8.0},  {2, L"RK21 (6x6, 21ml)", 36, 21.0},
        {3, L"RK40 (4x6, 40ml)", 24, 40.0}, {4, L"---- (0x0, 0ml)", 0, 0.0}, {-1, L"---- (0x0, 0ml)", 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RackTypeText(c.type), c.text) << c.type;
        EXPECT_EQ(TubeCount(c.type), c.tubes) << c.type;
        EXPECT_EQ(TubeVolume(c.type), c.volume) << c.type;
    }
}

// Rack B starts where rack A's count ends: types 1 and 3 give 48 + 24 = 72 tubes, so 49 is B1, 72
// is B24 and 73 has no name. With unknown type 5 as rack A, tube 1 is already B1.
TEST(PemraRacks, TubeNumbersRunOverRackAThenRackB) {
    struct Case {
        int a, b, tube;
        const wchar_t* name;
    } cases[] = {
        {1, 1, 1, L"A1"},  {1, 1, 48, L"A48"}, {1, 1, 49, L"B1"},  {1, 1, 96, L"B48"}, {1, 1, 97, L"--"},
        {1, 3, 49, L"B1"}, {1, 3, 72, L"B24"}, {1, 3, 73, L"--"},  {0, 2, 5, L"B5"},   {2, 0, 37, L"--"},
        {1, 1, 0, L"--"},  {1, 1, -3, L"--"},  {0, 0, 1, L"--"},   {5, 1, 1, L"B1"},
    };
    for (const auto& c : cases) EXPECT_EQ(TubeName(c.a, c.b, c.tube), c.name) << c.a << "/" << c.b << " " << c.tube;
    EXPECT_EQ(TotalTubes(1, 1), 96);
    EXPECT_EQ(TotalTubes(3, 2), 60);
    EXPECT_EQ(TotalTubes(0, 7), 0);
}

// An absent rack's 0 ml must not win the minimum: {0, 2} gives 21, and 0 comes back only when
// neither rack is known.
TEST(PemraRacks, MinTubeVolumeOfTheRacksPresent) {
    struct Case {
        int a, b;
        double volume;
    } cases[] = {{3, 1, 8.0}, {1, 3, 8.0}, {0, 2, 21.0}, {2, 0, 21.0}, {0, 0, 0.0}, {3, 3, 40.0}, {9, -1, 0.0}};
    for (const auto& c : cases) EXPECT_EQ(MinTubeVolume(c.a, c.b), c.volume) << c.a << "/" << c.b;
}

TEST(PemraRacks, RackRecordText) {
    RackRecord record;
    record.Name = L"X";
    record.Columns = 6;
    record.Rows = 8;
    record.Volume = 8.0;
    record.Height = 100.0;
    EXPECT_EQ(record.GetText(), L"X (6x8, 8ml, 100mm)");
    record.Name = L"Deep well";
    record.Volume = 1.6;
    // 42.5 lies exactly between two whole numbers and must print as the even one, 42; rounding
    // halves up would give 43.
    record.Height = 42.5;
    EXPECT_EQ(record.GetText(), L"Deep well (6x8, 2ml, 42mm)");
    EXPECT_EQ(RackRecord{}.GetText(), L" (0x0, 0ml, 0mm)");
}

}  // namespace
