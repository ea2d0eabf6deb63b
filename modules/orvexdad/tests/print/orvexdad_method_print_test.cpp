// The OrvexDAD method prints of a known method: the cell texts of the
// channel and the spectral print, the wavelengths of channels the
// configuration lacks, and the refusals of a print that lacks what it prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Device.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_DetectorPrint.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "OrvexDAD_PDADetectorPrint.h"
#include "kvo/base/assert.h"
#include "print_table_texts.h"

namespace {

using OdPrintRow = kvo_test::PrintRow;
using OdPrintTable = kvo_test::PrintTable;

// A device with known names and serial number, from which the prints build their title, such as
// "DAD A (SN:D-42)".
class OdPrintDevice : public CIndivisibleDevice {
public:
    // Both configurations are allocated here and handed over by raw pointer; this class keeps no
    // pointer of its own and deletes neither. The defaults are set before the names, so they
    // cannot overwrite them.
    OdPrintDevice() {
        auto* rw = new COrvexDADRWConfig;
        rw->SetDefault();
        rw->m_OrvexDAD_DetectorConfig[0].m_strName = L"DAD A";
        rw->m_OrvexDAD_PDADetectorConfig[0].m_strName = L"Spectra";
        SetRWConfig(rw);
        auto* ro = new COrvexDADROConfig;
        ro->SetDefault();
        ro->SetSerialNumber(L"D-42");
        SetROConfig(ro);
    }
    // Gives null if the device holds a configuration of another type, or none.
    COrvexDADRWConfig* RW() { return dynamic_cast<COrvexDADRWConfig*>(GetRWConfig()); }
};

class OrvexDADMethodPrintTest : public ::testing::Test {
protected:
    // Fills the channel method and copies its common part into the spectral one, so both prints
    // must show the same rate and time constant. The four wavelengths differ from one another, so
    // a swapped row would show up.
    OrvexDADMethodPrintTest() {
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
        COrvexDADCommonDetectorMethod& c = Common();
        c.SetDefault();
        c.m_dRate = 2.5;
        const long wavelengths[] = {254, 220, 280, 310};
        for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i) c.m_nWavelength[i] = wavelengths[i];
        // An index into the time constants; 2 prints as 0.75 s.
        c.m_nTimeConstant = 2;
        c.m_nLampState = COrvexDADCommonDetectorMethod::LAMP_ON;
        c.m_nAutozero = 1;
        *static_cast<COrvexDADCommonDetectorMethod*>(m_Spectral.GetCommon()) = c;
        Spectral().m_nWLStart = 210;
        Spectral().m_nWLEnd = 400;
    }

    // Runs the full sequence a print goes through: record index, source, font, then preparation,
    // which builds the table whose texts are returned. The steps use EXPECT, so a failed step is
    // reported and the texts are still read.
    template <class Print>
    OdPrintTable Prepared(Print& print, CBasePoolMethod& method) {
        EXPECT_TRUE(print.SetPrintValue(0));
        print.SetPrintSource(&method, &m_Device);
        LOGFONT font{};
        // A negative height asks for the character height rather than the cell height.
        font.lfHeight = -10;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print.SetPrintFont(0, &font));
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(print);
    }

    COrvexDADCommonDetectorMethod& Common() {
        return *static_cast<COrvexDADCommonDetectorMethod*>(m_Channel.GetCommon());
    }
    COrvexDAD_PDADetectorSpecificMethod& Spectral() {
        return *static_cast<COrvexDAD_PDADetectorSpecificMethod*>(m_Spectral.GetSpecific());
    }

    OdPrintDevice m_Device;
    COrvexDAD_DetectorPoolMethod m_Channel;
    COrvexDAD_PDADetectorPoolMethod m_Spectral;
    CPrintInfo m_Info;
};

TEST_F(OrvexDADMethodPrintTest, ChannelPrintListsAllFourWavelengthsBesideTheSettings) {
    COrvexDAD_DetectorPrint print;
    // One title row, four rows of three label and value pairs, and a spacer. Settings that run out
    // before the wavelengths do leave empty cells.
    const OdPrintTable expected = {
        {L"OrvexDAD Method - DAD A (SN:D-42)"},
        {L"Wavelength A", L": 254 nm", L"Sampling Rate", L": 2.5 Hz", L"Autozero at Start-up", L": Yes"},
        {L"Wavelength B", L": 220 nm", L"Time Constant", L": 0.75 s", L"", L""},
        {L"Wavelength C", L": 280 nm", L"Half Width", L": 4", L"", L""},
        {L"Wavelength D", L": 310 nm", L"Lamp State", L": Turn On", L"", L""},
        {L""},
    };
    EXPECT_EQ(Prepared(print, m_Channel), expected);
    const CPrintGrid* grid = print.GetTable();
    // Texts alone would not show a lost layout, so the title's format and the spacer's height are
    // checked on the grid itself.
    EXPECT_EQ(grid->GetRow(0)->GetCellPtr(0)->m_nFormat, int(CSDKTablePrint::FORMAT_TITLE));
    EXPECT_EQ(grid->GetRow(5)->m_nHeight, CSDKTablePrint::kSpacerHeight);
}

TEST_F(OrvexDADMethodPrintTest, WavelengthsOfChannelsNotConfiguredShowDashes) {
    const std::wstring all[] = {L": 254 nm", L": 220 nm", L": 280 nm", L": 310 nm"};
    // Four channels are left out because the test before this one covers the full print.
    for (const long channels : {0L, 1L, 2L, 3L}) {
        SCOPED_TRACE(channels);
        m_Device.RW()->m_nChannels = channels;
        // A new print for each count, since one that still holds a table refuses to be prepared
        // again.
        COrvexDAD_DetectorPrint print;
        const OdPrintTable t = Prepared(print, m_Channel);
        ASSERT_EQ(t.size(), 6u);
        // Row 0 is the title, so channel i is in row 1 + i, with its value in column 1. With two
        // channels, rows 3 and 4 show dashes.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(t[1 + i][1], i < channels ? all[i] : L": ----") << i;
    }
}

TEST_F(OrvexDADMethodPrintTest, SpectralPrintShowsTheSliceRateAndTimeConstant) {
    COrvexDAD_PDADetectorPrint print;
    // The step of 1 nm is not set by the fixture; it comes from the method's own default.
    const OdPrintTable expected = {
        {L"OrvexDAD PDA Method - Spectra (SN:D-42)"},
        {L"Start Scan Wavelength", L": 210 nm", L"End Scan Wavelength", L": 400 nm", L"Scan Wavelength Step",
         L": 1 nm"},
        {L"Sampling Rate", L": 2.5 Hz", L"Time Constant", L": 0.75 s", L"", L""},
        {L""},
    };
    EXPECT_EQ(Prepared(print, m_Spectral), expected);
}

TEST_F(OrvexDADMethodPrintTest, MissingPartsAreRefusedAndReported) {
    kvo::base::AssertCapture capture;
    // A spectral print handed a channel's method prints nothing.
    COrvexDAD_PDADetectorPrint wrongKind;
    // The pool is of the channel kind, so its specific part is not the spectral one and
    // preparation stops before a table exists.
    wrongKind.SetPrintSource(&m_Channel, &m_Device);
    EXPECT_FALSE(wrongKind.PreparePrinting(&m_Info));
    EXPECT_EQ(wrongKind.GetTable(), nullptr);
    ASSERT_FALSE(capture.reports().empty());
    EXPECT_EQ(capture.reports().back().expression, L"pSpecific");

    COrvexDAD_PDADetectorPrint noRecord;
    // The index itself is accepted; the missing fourth record is noticed only when the print is
    // prepared.
    EXPECT_TRUE(noRecord.SetPrintValue(3));
    noRecord.SetPrintSource(&m_Spectral, &m_Device);
    EXPECT_FALSE(noRecord.PreparePrinting(&m_Info));
    EXPECT_EQ(capture.reports().back().expression, L"pSubDeviceRWConfig");

    COrvexDAD_DetectorPrint twice;
    // Leaves a finished table in the print, which the second preparation must refuse to replace.
    Prepared(twice, m_Channel);
    EXPECT_FALSE(twice.PreparePrinting(&m_Info)) << "a table still there";
    EXPECT_EQ(capture.reports().back().expression, L"m_pPTable == 0");

    OdPrintDevice bare;
    // Unlike the other missing parts, an absent read-only configuration does not stop the print:
    // the title just has an empty serial number.
    bare.SetROConfig(nullptr);
    COrvexDAD_DetectorPrint noSerial;
    noSerial.SetPrintSource(&m_Channel, &bare);
    ASSERT_TRUE(noSerial.PreparePrinting(&m_Info));
    EXPECT_EQ(kvo_test::CellTexts(noSerial).at(0), OdPrintRow{L"OrvexDAD Method - DAD A (SN:)"});
}

}  // namespace
