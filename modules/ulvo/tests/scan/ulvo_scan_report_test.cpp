// The exports of an Ulvo scan: the RTF document (its header literal, the
// identity lines with the instrument's texts escaped, the optional graph,
// the rows) and the plain text, and the proposed file names of the three
// Ulvo reports with hostile model and serial texts.
#include <gtest/gtest.h>

#include <string>

#include "UlvoScanReport.h"

namespace {

// As std::wstring the text can be searched with find and substr, and gtest prints it when a check
// fails.
std::wstring UlvoW(const CString& text) { return text.GetString(); }

// The model and serial contain braces and a backslash, characters with a meaning in RTF. The RTF
// export must escape them and the plain text must leave them as they are.
CUlvoScanData UlvoTwoPointScan(int kind) {
    CUlvoScanData scan(L"Ulvo {UV}", L"SN\\1", L"1.17", L"TCP 127.0.3.200:10001", L"KvoVakuUlvo v3.5.0.0");
    scan.m_nKind = kind;
    scan.m_nChannels = 2;
    // The second wavelength has a fraction to show that the table drops it: both rows begin with
    // 190.
    scan.m_dWavelength = {190.0, 190.5};
    // The second value rounds to zero at six decimals but keeps its sign, so it is expected as
    // -0.000000.
    scan.m_dSignal[0] = {12.25, -0.0000004};
    scan.m_dSignal[1] = {1.5, 2.0};
    return scan;
}

// The colour table opens with an empty entry, which makes colour 0 the automatic one. Colour 1 is
// therefore the red 250, 0, 0 that the "No data!" line selects with \cf1.
constexpr const wchar_t* kUlvoRtfHeader =
    L"{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1029{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Microsoft Sans Serif;}"
    L"{\\f1\\fmodern\\fprq1\\fcharset238 Courier New CE;}}\n"
    L"{\\colortbl "
    L";\\red250\\green0\\blue0;\\red0\\green250\\blue0;\\red0\\green0\\blue250;\\red100\\green100\\blue100;}\n";

TEST(UlvoScanRtf, EnergyScanDocumentFromHeaderToLastRow) {
    // Kind 2 selects the energy title and the mV columns. The empty second argument means no
    // graph, so no graph heading may appear either.
    const std::wstring rtf = UlvoW(UlvoScanToRtf(UlvoTwoPointScan(2), CString()));
    const std::wstring expected =
        std::wstring(kUlvoRtfHeader) +
        L"{\\qc\\fs20\\b Energy Scan\\par\\par }\n\\fs18\n\\pard\\tx2300\n"
        L"{\\b\\i Device Name:}\\tab Ulvo \\{UV\\}\\par\n"
        L"{\\b\\i Serial Number:}\\tab SN\\\\1\\par\n"
        L"{\\b\\i Firmware Version:}\\tab 1.17\\par\n"
        L"{\\b\\i Communication:}\\tab TCP 127.0.3.200:10001\\par\n"
        L"{\\b\\i Driver:}\\tab KvoVakuUlvo v3.5.0.0\\par\n"
        L"{\\b\\i Total Items:}\\tab 2\\par\n\\par\n"
        L"\\pard\\tx2300\\tx4000\n{\\ul\\b Wavelength [nm]\\tab REF [mV]\\tab SAM [mV]}\\par\n"
        L"190\\tab 12.250000\\tab 1.500000\\par\n"
        L"190\\tab -0.000000\\tab 2.000000\\par\n"
        L"}";
    EXPECT_EQ(rtf, expected);
}

TEST(UlvoScanRtf, TheGraphGoesBetweenIdentityAndTable) {
    // The graph is RTF already and goes in unescaped, unlike the instrument's texts. Kind 1 also
    // switches the title to the intensity scan and the columns to percent.
    const std::wstring rtf = UlvoW(UlvoScanToRtf(UlvoTwoPointScan(1), CString(L"{\\pict\\emfblip 0102}")));
    const std::wstring graph =
        L"\\par\n{\\fs18\\b Graph\\par}\n{\\pict\\emfblip 0102}\\par\n\\par\n\\pard\\tx2300\\tx4000\n";
    EXPECT_NE(rtf.find(graph), std::wstring::npos) << rtf;
    EXPECT_NE(rtf.find(L"Intensity Scan"), std::wstring::npos);
    EXPECT_NE(rtf.find(L"REF [%]\\tab SAM [%]"), std::wstring::npos);
}

TEST(UlvoScanRtf, AScanWithoutKindSaysNoDataUnderPercentColumns) {
    CUlvoScanData scan(L"Ulvo", L"1", L"1.17", L"", L"");
    const std::wstring rtf = UlvoW(UlvoScanToRtf(scan, CString()));
    const std::wstring tail =
        L"{\\ul\\b Wavelength [nm]\\tab REF [%]\\tab SAM [%]}\\par\n{\\fs18\\b\\cf1 No data!\\par}\n}";
    // Without this check a document shorter than the tail would make the unsigned difference wrap,
    // and substr would throw.
    ASSERT_GE(rtf.size(), tail.size());
    EXPECT_EQ(rtf.substr(rtf.size() - tail.size()), tail);
    EXPECT_NE(rtf.find(L"{\\b\\i Total Items:}\\tab 0\\par"), std::wstring::npos);
}

TEST(UlvoScanText, TabsWithoutCommunicationOrDriver) {
    CUlvoScanData scan = UlvoTwoPointScan(1);
    // With one channel each row ends after the REF value, although the heading still names both
    // columns.
    scan.m_nChannels = 1;
    EXPECT_EQ(UlvoW(UlvoScanToText(scan)),
              L"Intensity Scan\n\n"
              L"Device Name:\t Ulvo {UV}\nSerial Number:\t SN\\1\nFirmware Version:\t 1.17\nTotal Items:\t 2\n\n"
              L"Wavelength [nm]\tREF [%]\tSAM [%]\n"
              L"190\t12.250000\n190\t-0.000000\n");
    // Clear removes the points, so the text now ends in the no-data line: eight characters and the
    // newline, hence the 9.
    scan.Clear();
    EXPECT_EQ(UlvoW(UlvoScanToText(scan)).substr(UlvoW(UlvoScanToText(scan)).size() - 9), L"No data!\n");
}

struct UlvoFileNameCase {
    const char* name;
    const wchar_t* model;
    const wchar_t* serial;
    const wchar_t* kind;
    const wchar_t* expected;
};

class UlvoReportFileName : public ::testing::TestWithParam<UlvoFileNameCase> {};

TEST_P(UlvoReportFileName, InstrumentTextsCannotLeaveTheFolderOrBreakTheName) {
    const UlvoFileNameCase& c = GetParam();
    // Month, day and time are all below ten, so the expected 20260304050607 also shows the padding
    // with zeros.
    const CTime time(2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(UlvoW(MakeUlvoReportFileName(c.model, c.serial, c.kind, time)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, UlvoReportFileName,
                         ::testing::Values(UlvoFileNameCase{"Plain", L"U200", L"SIM00001", L"scan",
                                                            L"U200_SNSIM00001_scan_20260304050607.rtf"},
                                           UlvoFileNameCase{"FolderInModel", L"../../etc/U200", L"1", L"info",
                                                            L".._.._etc_U200_SN1_info_20260304050607.rtf"},
                                           UlvoFileNameCase{"ReservedInSerial", L"U200", L"a:b*c?\"<>|\\", L"log",
                                                            L"U200_SNa_b_c_______log_20260304050607.rtf"},
                                           UlvoFileNameCase{"ControlCharacters", L"U\t2\n00", L"\x1B", L"scan",
                                                            L"U_2_00_SN__scan_20260304050607.rtf"}),
                         [](const ::testing::TestParamInfo<UlvoFileNameCase>& info) {
                             // Test names in gtest may not contain spaces or punctuation, which is
                             // why the case names are single words.
                             return std::string(info.param.name);
                         });

}  // namespace
