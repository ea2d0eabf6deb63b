// The scan's documents: the RTF document (with the graph's picture when one
// is given), the text and CSV forms, the proposed file name and the choice
// of the CSV form by the chosen path.
#include <gtest/gtest.h>

#include <string>

#include "EmfRtfPicture.h"
#include "QorScanData.h"
#include "ReportRtf.h"

namespace {

// Turns a CString into a std::wstring, so that the tests can use find and substr and gtest can
// compare and print the texts.
std::wstring W(const CString& s) { return s.GetString(); }

// A scan of two points whose second one has a negative signal and a non-zero error, so sign and
// status both show in the output. The three vectors are parallel: index i is one point in each of
// them, and they must stay equally long. The serial number is a parameter because the RTF test
// passes one full of special characters.
CQorScanData TwoPointAbsorbanceScan(LPCTSTR serial = L"SN 7") {
    CQorScanData scan(L"Qor18DAD800", serial, L"2.10", L"TCP 127.0.0.5:10001", L"KvoVakuQor 1.0");
    scan.m_nKind = QOR_SCAN_ABSORBANCE;
    scan.m_dWavelength = {200.0, 201.0};
    scan.m_dSignal = {1.0, -1.0};
    scan.m_nError = {0, 1};
    return scan;
}

TEST(QorScanExport, TextFormsSeparateFieldsAndLeaveOutTheCommunication) {
    const CQorScanData scan = TwoPointAbsorbanceScan();
    CString csv, text;
    // The second argument picks the separator: true gives semicolons, false gives tabs.
    scan.ToText(csv, true);
    scan.ToText(text, false);
    // The expected text has no Communication line although the scan was built with one; the RTF
    // document below does show it.
    EXPECT_EQ(W(csv),
              L"Absorbance Scan\n\n"
              L"Device Name:; Qor18DAD800\nSerial Number:; SN 7\nFirmware Version:; 2.10\nDriver:; KvoVakuQor 1.0\n"
              L"Total Items:; 2\n\n"
              L"Wavelength [nm];Absorbance [mAU];Error\n"
              L"200.00;1.000000;0\n201.00;-1.000000;1\n");
    // The tab form is derived from the CSV text just checked. This works only while no field of
    // the scan holds a semicolon itself, since the loop replaces those too.
    std::wstring tabbed = W(csv);
    for (auto& c : tabbed)
        if (c == L';') c = L'\t';
    EXPECT_EQ(W(text), tabbed);

    // A scan without points still gets its title and column headings, with "No data!" in place of
    // the rows.
    CQorScanData empty(L"Qor", L"1", L"", L"", L"");
    empty.ToText(text, true);
    // Ten characters are the eight of "CCD Scan" and the two line feeds after it.
    EXPECT_EQ(W(text).substr(0, 10), L"CCD Scan\n\n");
    EXPECT_NE(W(text).find(L"Wavelength [nm];Transmitance [mV];Error\nNo data!\n"), std::wstring::npos);
}

TEST(QorScanExport, RtfDocumentLaysOutHeaderColumnsAndPoints) {
    const CQorScanData scan = TwoPointAbsorbanceScan();
    CString rtf;
    scan.ToRtf(rtf, nullptr);
    // The header comes from the module's own function, so the test fixes only what follows it. The
    // device lines use one tab stop at 2300; the table sets its stops again and adds one at 4000
    // for the third column. The last brace closes the document.
    EXPECT_EQ(W(rtf), W(RtfDocumentHeader()) +
                          L"{\\qc\\fs20\\b Absorbance Scan\\par\\par }\n\\fs18\n\\pard\\tx2300\n"
                          L"{\\b\\i Device Name:}\\tab Qor18DAD800\\par\n"
                          L"{\\b\\i Serial Number:}\\tab SN 7\\par\n"
                          L"{\\b\\i Firmware Version:}\\tab 2.10\\par\n"
                          L"{\\b\\i Communication:}\\tab TCP 127.0.0.5:10001\\par\n"
                          L"{\\b\\i Driver:}\\tab KvoVakuQor 1.0\\par\n"
                          L"{\\b\\i Total Items:}\\tab 2\\par\n\\par\n"
                          L"\\pard\\tx2300\\tx4000\n{\\ul\\b Wavelength [nm]\\tab Absorbance [mAU]\\tab Error}\\par\n"
                          L"200.00\\tab 1.000000\\tab 0\\par\n201.00\\tab -1.000000\\tab 1\\par\n}");

    // The instrument's texts cannot end groups or start control words.
    CQorScanData odd = TwoPointAbsorbanceScan(L"S}N{\\par");
    // Each brace and backslash of the serial number gets a backslash in front, so S}N{\par becomes
    // S\}N\{\\par. The \par after it is the document's own line end.
    odd.ToRtf(rtf, nullptr);
    EXPECT_NE(W(rtf).find(L"{\\b\\i Serial Number:}\\tab S\\}N\\{\\\\par\\par\n"), std::wstring::npos);

    CQorScanData empty(L"", L"", L"", L"", L"");
    empty.m_nKind = QOR_SCAN_INTENSITY - 1;
    empty.ToRtf(rtf, nullptr);
    // Only the end of the document is compared: the headings, the "No data!" paragraph in its own
    // group and the closing brace.
    const std::wstring tail = L"{\\ul\\b Wavelength [nm]\\tab Transmitance [mV]\\tab Error}\\par\n"
                              L"{\\fs18\\b\\cf1 No data!\\par}\n}";
    EXPECT_EQ(W(rtf).substr(W(rtf).size() - tail.size()), tail);
}

TEST(QorScanExport, RtfDocumentCarriesTheGraphPictureWhenGiven) {
    // The frame of an enhanced metafile is given in hundredths of a millimetre, so this picture is
    // 130 mm by 65 mm.
    RECT frame{0, 0, 13000, 6500};
    HDC dc = ::CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    ::Rectangle(dc, 1, 1, 50, 30);
    // Closing the device context yields the metafile handle. The test keeps owning it: ToRtf and
    // EmfToRtfPicture only read it, and it is deleted at the end.
    HENHMETAFILE metafile = ::CloseEnhMetaFile(dc);
    ASSERT_NE(metafile, nullptr);

    CString rtf;
    TwoPointAbsorbanceScan().ToRtf(rtf, metafile);
    const std::wstring doc = W(rtf);
    // The picture belongs between the device lines and the table, so the expected text spans both
    // neighbours. The width 13000 equals that of the frame, which keeps the scale at 100 percent.
    const std::wstring graph =
        L"{\\b\\i Total Items:}\\tab 2\\par\n\\par\n{\\fs18\\b Graph\\par}\n" + W(EmfToRtfPicture(metafile, 13000)) +
        L"\\par\n\\par\n\\pard\\tx2300\\tx4000\n";
    EXPECT_NE(doc.find(graph), std::wstring::npos);
    // The goal sizes are in twips, 1440 to the inch of 2540 hundredths of a millimetre: 13000 *
    // 1440 / 2540 gives 7370, and 6500 gives 3685.
    EXPECT_NE(doc.find(L"\\picscalex100\\picscaley100\\picw13000\\pich6500\\picwgoal7370\\pichgoal3685\\emfblip\n"),
              std::wstring::npos);
    ::DeleteEnhMetaFile(metafile);
}

TEST(QorScanExport, ProposedFileNameStaysInTheChosenFolder) {
    // One-digit hours, minutes and seconds show that the stamp pads with zeros: 02:03:04 becomes
    // 020304.
    const CTime time(2026, 12, 15, 2, 3, 4);
    struct Case {
        const wchar_t* serial;
        int kind;
        const wchar_t* name;
    } cases[] = {
        {L"1234", QOR_SCAN_INTENSITY, L"Qor_SN1234_scanINT_20261215020304.rtf"},
        {L"../../etc/x", QOR_SCAN_ABSORBANCE, L"Qor_SN.._.._etc_x_scanABS_20261215020304.rtf"},
        {L"..\\a:b", QOR_SCAN_CCD, L"Qor_SN.._a_b_scanCCD_20261215020304.rtf"},
        {L"..", 0, L"Qor_SN.._scanUnknown_20261215020304.rtf"},
    };
    // Slash, backslash and colon each become an underscore, so "..\a:b" turns into ".._a_b". The
    // dots stay, as they name no folder without a separator next to them.
    for (const Case& c : cases) {
        const CString name = MakeQorScanFileName(c.serial, c.kind, time);
        EXPECT_EQ(W(name), c.name);
        EXPECT_EQ(name.FindOneOf(L"/\\:"), -1) << "no folder part can come from the serial number";
    }
}

TEST(QorScanExport, CsvFormIsChosenByTheExtensionInAnyCase) {
    struct Case {
        const wchar_t* path;
        bool csv;
    } cases[] = {{L"/data/scan.csv", true}, {L"/data/SCAN.CSV", true}, {L"/data/a.Csv", true},
                 {L"/data/scan.rtf", false}, {L"/data/scan.csv.rtf", false}, {L"/data/scancsv", false},
                 {L"csv", false}, {L"", false}, {nullptr, false}};
    // Only the ending of the path decides: "scan.csv.rtf" is not CSV, nor is "scancsv" or "csv",
    // which have no dot. A null path counts as not CSV, and the failure message has to treat it
    // apart before converting the path.
    for (const Case& c : cases)
        EXPECT_EQ(IsQorCsvPath(c.path), c.csv) << (c.path ? CStringA(c.path).GetString() : "null");
}

}  // namespace
