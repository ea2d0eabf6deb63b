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
    EXPECT_EQ(writer.rowsWritten(), 3u);
    EXPECT_EQ(out.str(),
              "No.,Start [min],Fraction,Tube,Tube ID,Volume\n"
              "1,0.25,Peak 1,1,A1,0.5\n"
              "2,-0.5,\"'=SUM(A1)\",2,\"A,2\",?\n"
              "3,1e-3,,,,\n");
}

}  // namespace
}  // namespace kvo::station
