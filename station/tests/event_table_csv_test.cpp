/*
 * Feeds rows of text cells through an EventTableWriter into a string stream and compares the whole
 * CSV text, so column order, quoting and number format are pinned together. The writer finds the
 * name, stop and tube columns by header when it is built, and fills the three leading cells of
 * each row from them. The rule that turns a name into a kind is also tested alone, through
 * eventKind.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "kvo/station/event_table_csv.h"

namespace kvo::station {
namespace {

const std::vector<FractionColumn> kCollectorColumns = {{"No.", FractionsWriter::kIntegerType},
                                                       {"Event Name", 0},
                                                       {"Start", FractionsWriter::kNumberType},
                                                       {"Stop", FractionsWriter::kNumberType},
                                                       {"Tube", 0},
                                                       {"Volume", 0}};

TEST(EventTableCsv, LeadsEachRowWithItsEndItsKindAndItsTube) {
    std::ostringstream out;
    EventTableWriter writer(out, kCollectorColumns);
    EXPECT_EQ(writer.nameColumn(), 1u);
    EXPECT_EQ(writer.stopColumn(), 3u);
    EXPECT_EQ(writer.tubeColumn(), 4u);
    // A tube of "---" gives an empty tube cell, and "2.00 ml" leaves its unit to the header but
    // keeps its zeros.
    writer.addRow({"1", "Recycle 1", "0.5", "0.7", "---", "2.00 ml"});
    writer.addRow({"2", "Fraction 1", "1", "1.5", "1", "5.00 ml"});
    // A name a spreadsheet would take for a formula, a stop the module could
    // not fill, and a short row.
    writer.addRow({"3", "=Fraction 12", "2", "?", "12", "1.00 ml"});
    writer.addRow({"4", "Fraction 3"});
    // A start and stop the module gives to more decimals are written, and
    // lead the row, as every other file's time: six decimals of a minute.
    writer.addRow({"5", "Fraction 4", "0.0919667", "2.1234567", "13", "1.00 ml"});
    EXPECT_EQ(writer.rowsWritten(), 5u);
    // Tube appears only among the leading cells, not again in its old place. The "?" stop leaves
    // time_min empty yet stays in the Stop cell.
    EXPECT_EQ(out.str(),
              "time_min,kind,tube,No.,Event Name,Start,Stop,Volume [ml]\n"
              "0.7,Recycle,,1,Recycle 1,0.5,0.7,2.00\n"
              "1.5,Fraction,1,2,Fraction 1,1,1.5,5.00\n"
              ",\"'=Fraction\",12,3,\"'=Fraction 12\",2,?,1.00\n"
              ",Fraction,,4,Fraction 3,,,\n"
              "2.123457,Fraction,13,5,Fraction 4,0.091967,2.123457,1.00\n");
}

TEST(EventTableCsv, ATableWithoutTheKnownColumnsLeavesTheirCellsEmpty) {
    std::ostringstream out;
    EventTableWriter writer(out, {{"No.", FractionsWriter::kIntegerType}, {"What", 0}});
    EXPECT_EQ(writer.nameColumn(), EventTableWriter::kNone);
    EXPECT_EQ(writer.stopColumn(), EventTableWriter::kNone);
    EXPECT_EQ(writer.tubeColumn(), EventTableWriter::kNone);
    // The name sits under "What", which is not a known header, so even the kind stays empty.
    writer.addRow({"1", "Recycle 1"});
    EXPECT_EQ(out.str(), "time_min,kind,tube,No.,What\n,,,1,Recycle 1\n");
}

TEST(EventTableCsv, KindIsTheNameWithoutItsNumber) {
    // Only a last word made wholly of digits is cut: "Recycle 12" gives "Recycle", while "Fraction
    // 3a" stays whole.
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"Fraction 3", "Fraction"}, {"Recycle 12", "Recycle"}, {"Fraction", "Fraction"},
                 {"Fraction 3a", "Fraction 3a"}, {"", ""}, {"Two words 7", "Two words"}};
    for (const auto& c : cases) EXPECT_EQ(eventKind(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace kvo::station
