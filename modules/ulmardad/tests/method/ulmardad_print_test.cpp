// The UlmarDAD channel's method print over a lent device: the cells of the
// title and the rows, the D channel's row only for channel D of an
// instrument with the D-channel functions and a function other than "D" (its
// threshold only for A/B), the refusals of a print without its records, and
// the pages drawn on a printer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Device.h"
#include "SubDevice.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "UlmarDAD_DetectorPrint.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "page_printer.h"
#include "print_table_texts.h"
#include "ulmardad_method_fakes.h"

namespace {

using UdPrintTable = kvo_test::PrintTable;
using UdPrintRow = kvo_test::PrintRow;

// A detector channel as the device holds it: its number and its record.
class UdPrintChannel : public CSubDevice {
public:
    // The name goes into the record, and the print's title shows it from there, as in "DAD D".
    explicit UdPrintChannel(LPCTSTR name) : m_Record(name) {}
    const GUID* GetCLSID() const override { return &m_Id; }
    long GetKind() const override { return KIND_DETECTOR; }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return &m_Record; }

    UlmarDADFakeChannelRecord m_Record;
    GUID m_Id{};
};

// Four channels A to D and a read-only configuration of a four-channel model
// with the D-channel functions.
class UdPrintDevice : public CIndivisibleDevice {
public:
    // The channel numbers follow the order of the names, 0 for DAD A up to 3 for DAD D, so channel
    // 3 is the one whose print can carry the math row.
    UdPrintDevice() {
        const wchar_t* names[] = {L"DAD A", L"DAD B", L"DAD C", L"DAD D"};
        for (int i = 0; i < 4; ++i) {
            auto* channel = new UdPrintChannel(names[i]);
            m_SubDeviceSet.Add(channel);
            channel->SetChannelNo(i);
        }
        UlmarDADMethodLimits limits;
        limits.typeText = L"ULMARDAD";
        limits.serialNumber = L"U-1234";
        SetROConfig(m_pRO = new UlmarDADFakeROConfig(limits));
    }
    // The same object that was handed to SetROConfig, kept with its own type so that tests can
    // change the limits afterwards. A test that takes the configuration away has to clear this
    // pointer too.
    UlmarDADFakeROConfig* m_pRO;
};

class UlmarDADPrint : public ::testing::Test {
protected:
    // The printed values expected below come from here: the wavelength is set to 280, and the
    // rest, such as 4 s, 5.0 Hz and A/B with 2.50 mAU, is what UlmarDADChangedCommon supplies.
    UlmarDADPrint() : m_Method(FALSE) {
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
        m_Method.Common() = UlmarDADChangedCommon();
        m_Method.Specific().m_dWavelength = 280.0;
    }

    // A failed ASSERT in here leaves only this helper and the calling test goes on, though it is
    // still marked as failed. The method and the device are passed as pointers and have to outlive
    // the print.
    void Lend(CUlmarDAD_DetectorPrint& print, int channel, CBasePoolMethod* method) {
        ASSERT_TRUE(print.SetPrintValue(channel));
        print.SetPrintSource(method, &m_Device);
        LOGFONT font{};
        // A negative height asks Windows for the height of the characters rather than of the whole
        // cell.
        font.lfHeight = -10;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        ASSERT_TRUE(print.SetPrintFont(0, &font));
    }
    // Each call makes a print of its own, because a print that has its table refuses to prepare
    // another. The check is an EXPECT, since ASSERT cannot be used in a function that returns a
    // value.
    UdPrintTable Prepared(int channel) {
        CUlmarDAD_DetectorPrint print;
        Lend(print, channel, &m_Method);
        EXPECT_TRUE(print.PreparePrinting(&m_Info)) << channel;
        return kvo_test::CellTexts(print);
    }

    UdPrintDevice m_Device;
    CUlmarDAD_DetectorPoolMethod m_Method;
    CPrintInfo m_Info;
};

const UdPrintRow kUdFirstRow = {L"Wavelength", L": 280 nm", L"Time Constant", L": 4 s", L"Half Width", L": 7"};
const UdPrintRow kUdSecondRow = {L"Sampling Rate", L": 5.0 Hz", L"Lamp State", L": Turn On",
                                 L"Autozero at Start-up", L": Yes"};

TEST_F(UlmarDADPrint, TheDChannelsMathIsPrintedForChannelDOnly) {
    const UdPrintTable d = Prepared(3);
    // The title is a single cell and every other row has six, three labels each with its value;
    // the math row fills its unused pair with empty cells.
    const UdPrintTable expected = {
        {L"ULMARDAD Method - DAD D (SN:U-1234)"},
        kUdFirstRow,
        kUdSecondRow,
        {L"D-channel Math", L": D = A/B", L"A/B Threshold", L": 2.50 mAU", L"", L""},
    };
    EXPECT_EQ(d, expected);
    for (int channel = 0; channel < 3; ++channel) {
        const UdPrintTable other = Prepared(channel);
        // The size is asserted before the rows are indexed. The method still holds A/B here, so it
        // is the channel alone that keeps the math row away.
        ASSERT_EQ(other.size(), 3u) << channel;
        EXPECT_EQ(other[1], kUdFirstRow) << channel;
        EXPECT_EQ(other[2], kUdSecondRow) << channel;
    }
    EXPECT_EQ(Prepared(1)[0], UdPrintRow{L"ULMARDAD Method - DAD B (SN:U-1234)"});
}

TEST_F(UlmarDADPrint, TheMathRowFollowsTheFunctionAndTheInstrument) {
    struct Case {
        const char* name;
        long function;
        bool dfce;
        UdPrintRow row;  // empty: no third row
    };
    // Only A/B has a threshold, so A+B and |A| leave the other four cells empty. The last case has
    // a function worth printing, but the instrument cannot do it, so the row is dropped.
    const Case cases[] = {
        {"function D", ULMARDAD_DFUNC_D, true, {}},
        {"A+B", ULMARDAD_DFUNC_A_PLUS_B, true, {L"D-channel Math", L": D = A+B", L"", L"", L"", L""}},
        {"|A|", ULMARDAD_DFUNC_ABS_A, true, {L"D-channel Math", L": D = |A|", L"", L"", L"", L""}},
        {"no D-channel functions", ULMARDAD_DFUNC_A_OVER_B, false, {}},
    };
    for (const auto& c : cases) {
        m_Method.Common().m_nDFunction = c.function;
        m_Device.m_pRO->m_Limits.dChannelFunctions = c.dfce;
        const UdPrintTable table = Prepared(3);
        // The title and the two fixed rows make 3; the math row, when there is one, is the fourth,
        // at index 3.
        ASSERT_EQ(table.size(), c.row.empty() ? 3u : 4u) << c.name;
        if (!c.row.empty()) {
            EXPECT_EQ(table[3], c.row) << c.name;
        }
    }
}

TEST_F(UlmarDADPrint, WhatThePrintLacksIsReportedAndNothingIsPrinted) {
    struct Case {
        const char* name;
        int channel;
        bool ourMethod;
        const wchar_t* report;
    };
    // The device has channels 0 to 3, so 4 is the first it lacks. SetPrintValue still accepts it,
    // and the gap is noticed only when the print is prepared.
    const Case cases[] = {
        {"a channel the device lacks", 4, true, L"pSubDeviceRWConfig"},
        {"another module's method", 0, false, L"pMethod"},
    };
    // A detector's pool method too, but built on the general common and specific parts: being some
    // detector's method is not enough for this print.
    struct OtherPool : CDetectorPoolMethod<CCommonDetectorMethod, CDetectorSpecificMethod> {
        OtherPool() : CDetectorPoolMethod(FALSE) {}
        LPCTSTR GetClassName() const override { return L"OtherPool"; }
    } other;
    for (const auto& c : cases) {
        kvo::base::AssertCapture capture;
        CUlmarDAD_DetectorPrint print;
        // The cast gives both branches of the conditional the common base pointer type; the two
        // method classes are otherwise unrelated pointers to the compiler.
        Lend(print, c.channel, c.ourMethod ? static_cast<CBasePoolMethod*>(&m_Method) : &other);
        EXPECT_FALSE(print.PreparePrinting(&m_Info)) << c.name;
        EXPECT_EQ(print.GetTable(), nullptr) << c.name;
        ASSERT_EQ(capture.count(), 1u) << c.name;
        EXPECT_EQ(capture.reports()[0].expression, c.report) << c.name;
    }
    // A print that still has its table makes no second one.
    kvo::base::AssertCapture capture;
    CUlmarDAD_DetectorPrint print;
    Lend(print, 0, &m_Method);
    ASSERT_TRUE(print.PreparePrinting(&m_Info));
    const UdPrintTable first = kvo_test::CellTexts(print);
    // The method is changed between the two attempts, so a table made anew would show 300 nm and
    // differ from the first cells.
    m_Method.Specific().m_dWavelength = 300.0;
    EXPECT_FALSE(print.PreparePrinting(&m_Info));
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"m_pPTable == 0");
    EXPECT_EQ(kvo_test::CellTexts(print), first);
}

TEST_F(UlmarDADPrint, WithoutTheInstrumentsLimitsTheTitleHasNoSerialNumber) {
    m_Device.SetROConfig(nullptr);
    // Cleared together with the device's configuration, so that the fixture keeps no pointer to
    // one the device no longer uses.
    m_Device.m_pRO = nullptr;
    // Channel D with A/B would otherwise have its math row, so the three rows show that missing
    // limits count as an instrument without the functions.
    const UdPrintTable table = Prepared(3);
    ASSERT_EQ(table.size(), 3u) << "nothing says the instrument has the D-channel functions";
    EXPECT_EQ(table[0], UdPrintRow{L"ULMARDAD Method - DAD D (SN:)"});
}

TEST_F(UlmarDADPrint, ThePagesAreDrawn) {
    kvo_test::PagePrinter printer("ulmardad-print");
    ASSERT_TRUE(printer.IsOpen());
    CUlmarDAD_DetectorPrint print;
    Lend(print, 3, &m_Method);
    // The drawing area becomes that of the printer's page, in place of the fixed rectangle that
    // suffices for the tests that only read cells.
    m_Info.m_rectDraw = printer.Page();
    const auto pages = printer.PrintAll(print, m_Info, 0);
    ASSERT_EQ(pages.size(), 1u);
    // The dark pixels show only that something was drawn on the page; what the cells say is
    // checked by the tests above.
    EXPECT_GT(kvo_test::DarkPixels(pages[0]), 500);
}

}  // namespace
