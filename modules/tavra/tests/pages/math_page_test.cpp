// The MathDetector's page: the rate and the two math functions of the
// common method, which the Detector's pages edit too once both methods are
// the device's.
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraRWConfig.h"
#include "Tavra_DetectorPage2.h"
#include "Tavra_MathDetectorPage1.h"
#include "page_fixture.h"
#include "tavra_sockets.h"

using namespace pages_test;

namespace {
// The fixture tests run the page on a method with its own common part and look at the stored
// fields through config() and common(). The last test has no fixture: it attaches a Detector and a
// MathDetector method to one device, saves a choice through one page and expects a page on the
// other method to show it. That works only because both methods then return the same common part.
class MathPage : public PageTest<CTavra_MathDetectorPage1, CTavra_MathDetectorPoolMethod> {
protected:
    // The base constructor has already pointed owner_ at the Detector's configuration. This body
    // runs after mathRW_ has been built and replaces that pointer before any page is opened.
    MathPage() { owner_.m_pRW = &mathRW_; }
    CTavra_MathDetectorRWConfig mathRW_;
};
}  // namespace

TEST_F(MathPage, ShowsRateAndFunctionsAndStoresTheChoices) {
    config().wChannelRate = 7;
    // The rate is held twice, as a WORD and as a double. Both are set alike here, and both have to
    // move to the entry shown.
    common().m_dRate = 7.0;
    config().nMathFunction1 = 3;
    config().nMathFunction2 = 5;
    open();
    EXPECT_EQ(selected(IDC_TAVRA_SAMPLE_RATE), L"5 Hz") << "7/5 = 1.4 is nearer than 10/7";
    EXPECT_EQ(config().wChannelRate, 5);
    EXPECT_EQ(common().m_dRate, 5.0);
    EXPECT_EQ(count(IDC_TAVRA_MATH_FUNCTION1), 8);
    EXPECT_EQ(count(IDC_TAVRA_MATH_FUNCTION2), 6);
    EXPECT_EQ(selected(IDC_TAVRA_MATH_FUNCTION1), L"Average (A-D)");
    EXPECT_EQ(selected(IDC_TAVRA_MATH_FUNCTION2), L"Max (E-H)");
    EXPECT_EQ(item(IDC_TAVRA_PEAK_WIDTH), nullptr) << "no peak-width hint on this page";
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_SAMPLE_RATE), L"20 Hz"));
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_MATH_FUNCTION1), L"(A+B)/2"));
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_MATH_FUNCTION2), L"A/B"));
    ASSERT_TRUE(save());
    EXPECT_EQ(config().wChannelRate, 20);
    EXPECT_EQ(common().m_dRate, 20.0);
    EXPECT_EQ(config().nMathFunction1, 1);
    EXPECT_EQ(config().nMathFunction2, 2);
}

TEST_F(MathPage, ReadOnlyDisablesEveryList) {
    open(true);
    for (int id : {IDC_TAVRA_SAMPLE_RATE, IDC_TAVRA_MATH_FUNCTION1, IDC_TAVRA_MATH_FUNCTION2})
        EXPECT_FALSE(enabled(id)) << id;
}

// Both property controls bound to one device edit its one common part.
TEST(MathAndDetectorPages, AMathFunctionChosenOnOnePageIsTheOtherPagesToo) {
    // Declared before the module, so it is destroyed after the module and its device.
    tavra_test::SocketsStarted sockets;
    tavra_test::TavraTestModule module;
    // One channel of each kind, so that index 0 exists for both subdevice classes asked for below.
    CTavraDevice* device = module.addDevice(1, [](CTavraRWConfig& config) {
        config.m_nChannels = 1;
        config.m_nMathChannels = 1;
    });
    ASSERT_NE(device, nullptr);
    CSubDevice* detector = device->GetSubDevice(0, TAVRA_CLSID_DETECTOR);
    CSubDevice* math = device->GetSubDevice(0, TAVRA_CLSID_MATHDETECTOR);
    ASSERT_TRUE(detector && math);
    // Constructed with TRUE, where the fixture uses FALSE and a method keeps its own common part.
    CTavra_DetectorPoolMethod detectorMethod(TRUE);
    CTavra_MathDetectorPoolMethod mathMethod(TRUE);
    ASSERT_TRUE(detectorMethod.AttachToDevice(1, detector));
    ASSERT_TRUE(mathMethod.AttachToDevice(1, math));
    // The rest of the test depends on this: if each method had its own common part, the choice
    // could not reach the other page.
    ASSERT_EQ(detectorMethod.GetCommon(), mathMethod.GetCommon());

    CTavra_DetectorRWConfig detectorRW;
    CTavra_MathDetectorRWConfig mathRW;
    CTavraROConfig ro;
    TestProperty detectorOwner, mathOwner;
    detectorOwner.m_pRW = &detectorRW;
    detectorOwner.m_pRO = &ro;
    mathOwner.m_pRW = &mathRW;
    CTavra_DetectorPage2<TestProperty> advance(&detectorOwner, &detectorMethod);
    CTavra_MathDetectorPage1<TestProperty> mathPage(&mathOwner, &mathMethod);
    ASSERT_TRUE(mathPage.Create(mathPage.GetTemplateID(), &mathOwner.m_HelperDlg));
    mathPage.ShowWindow(SW_SHOW);
    ASSERT_TRUE(drive::choose(::GetDlgItem(mathPage.GetSafeHwnd(), IDC_TAVRA_MATH_FUNCTION1), L"Sum (E-H)"));
    // Until this save the choice stands only in the list. It is the save that puts it into the
    // shared part.
    ASSERT_TRUE(mathPage.UpdateData(TRUE));

    // Created only now, because a page reads the method when it is made. Created earlier, it would
    // need a reload to show the new function.
    ASSERT_TRUE(advance.Create(advance.GetTemplateID(), &detectorOwner.m_HelperDlg));
    EXPECT_EQ(drive::selectionText(::GetDlgItem(advance.GetSafeHwnd(), IDC_TAVRA_MATH_FUNCTION1)), L"Sum (E-H)");
    // The pages hold pointers to the methods, so their windows go first. The methods then let go
    // of the device while the module that owns it still exists.
    advance.DestroyWindow();
    mathPage.DestroyWindow();
    detectorMethod.AttachToDevice(-1, nullptr);
    mathMethod.AttachToDevice(-1, nullptr);
}
