#include <gtest/gtest.h>

#include <sstream>

#include "kvo/station/fractions_csv.h"

namespace kvo::station {
namespace {

TEST(FractionsCsv, WritesTheModulesColumnsAndEachRowOnce) {
    std::ostringstream out;
    FractionsWriter writer(out, {{"No.", FractionsWriter::kIntegerType},
                                 {"Start [min]", FractionsWriter::kNumberType},
                                 {"Fraction", 0},
                                 {"Tube", FractionsWriter::kIntegerType},
                                 {"Tube ID", 0},
                                 {"Volume", FractionsWriter::kNumberType}});
    writer.addRow({"1", "0.25", "Peak 1", "1", "A1", "0.5"});
    // A name that a spreadsheet would take for a formula, a comma in a
    // text, a numeric cell the module could not fill and a short row.
    writer.addRow({"2", "-0.5", "=SUM(A1)", "2", "A,2", "?"});
    writer.addRow({"3", "1e-3"});
    // A time to more decimals is written as every time_min: six decimals.
    writer.addRow({"6", "0.0919667", "", "4", "A4", "0.1"});
    // A volume with its unit in the cell is the number; the unit is the header's.
    writer.addRow({"4", "2", "", "3", "A3", "0.33 ml"});
    writer.addRow({"5", "2", "", "3", "A3", "0.33 l"});
    EXPECT_EQ(writer.rowsWritten(), 6u);
    EXPECT_EQ(out.str(),
              "No.,Start [min],Fraction,Tube,Tube ID,Volume [ml]\n"
              "1,0.25,Peak 1,1,A1,0.5\n"
              "2,-0.5,\"'=SUM(A1)\",2,\"A,2\",?\n"
              "3,0.001,,,,\n"
              "6,0.091967,,4,A4,0.1\n"
              "4,2,,3,A3,0.33\n"
              "5,2,,3,A3,0.33 l\n");
}

}  // namespace
}  // namespace kvo::station
