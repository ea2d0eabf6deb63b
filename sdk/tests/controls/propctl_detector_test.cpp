// The detector entries of the property controls: range and rate of the
// method being edited (the rate shared through the bound device), the
// bipolar flag, the event entries that are not offered, and the detector's
// name in the control's name item, on the channel and the spectral kinds.
#include <gtest/gtest.h>

#include <cmath>

#include "propctl_fixture.h"

namespace {

using namespace proptest;
namespace drive = kvo::user::drive;

class DetectorProperty : public ::testing::Test {
protected:
    PropModule module;
};

TEST_F(DetectorProperty, NullOutPointersAreRefusedAndReported) {
    frametest::Hosted<CPropDetectorControl> host;
    IDetectorProperty* control = host.control;
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(control->GetRange(nullptr), E_INVALIDARG);
    EXPECT_EQ(control->GetRate(nullptr), E_INVALIDARG);
    EXPECT_EQ(control->GetBipolar(nullptr), E_INVALIDARG);
    EXPECT_EQ(expressions(asserts), (std::vector<std::wstring>{L"Value", L"Value", L"Value"}));
    for (const auto& report : asserts.reports()) EXPECT_EQ(report.source, L"COMBaseDetectorProperty");
}

// The range includes what is typed on a page; the rate is the method's as
// it stands, until the pages are saved.
TEST_F(DetectorProperty, RangeIsReadAfterThePagesRateAsTheMethodHoldsIt) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    IDetectorProperty* control = host.control;
    ASSERT_EQ(giveMethod(control, methodTree(40.0, 5.0).get()), S_OK);

    ASSERT_TRUE(drive::type(drive::findById(host.window(), IDC_PROPCTL_RANGE), L"65"));
    double value = 0.0;
    ASSERT_EQ(control->GetRange(&value), S_OK);
    EXPECT_EQ(value, 65.0);

    HWND tabs = ::GetDlgItem(host.window(), 2060);
    ASSERT_TRUE(drive::choose(tabs, 1));
    ASSERT_TRUE(drive::type(drive::findById(host.window(), IDC_PROPCTL_RATE), L"20"));
    ASSERT_EQ(control->GetRate(&value), S_OK);
    EXPECT_EQ(value, 5.0);
    ASSERT_EQ(control->InterfaceUpdateData(1), S_OK);
    ASSERT_EQ(control->GetRate(&value), S_OK);
    EXPECT_EQ(value, 20.0);
}

// Range and rate are stored as given; the pages show them at once.
TEST_F(DetectorProperty, SetValuesAreStoredUncheckedAndShown) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    IDetectorProperty* control = host.control;
    ASSERT_EQ(giveMethod(control, methodTree(40.0, 5.0).get()), S_OK);
    HWND range = drive::findById(host.window(), IDC_PROPCTL_RANGE);
    for (double v : {-3.0, 0.0, 1e9}) {
        EXPECT_EQ(control->SetRange(v), S_OK) << v;
        EXPECT_EQ(host.control->m_pMethod->range(), v);
    }
    EXPECT_EQ(drive::text(range), L"1000000000");
    EXPECT_EQ(control->SetRate(0.5), S_OK);
    EXPECT_EQ(host.control->m_pMethod->rate(), 0.5);

    short bipolar = 0;
    EXPECT_EQ(control->SetBipolar(0), S_OK);
    EXPECT_EQ(control->GetBipolar(&bipolar), S_OK);
    EXPECT_EQ(bipolar, 1);
}

TEST_F(DetectorProperty, WithoutAWindowSetValuesAreKeptButThePagesFail) {
    frametest::Hosted<CPropDetectorControl> host;  // never activated
    IDetectorProperty* control = host.control;
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(control->SetRange(123.0), E_FAIL);
    EXPECT_EQ(control->SetRate(7.0), E_FAIL);
    double value = 0.0;
    EXPECT_EQ(control->GetRange(&value), S_OK);
    EXPECT_EQ(value, 123.0);
    EXPECT_EQ(control->GetRate(&value), S_OK);
    EXPECT_EQ(value, 7.0);
}

// Bound controls of one device edit the device's shared rate; an unbound
// control, or one whose channel does not exist, keeps a rate of its own.
TEST_F(DetectorProperty, BoundControlsShareTheDevicesRate) {
    ASSERT_TRUE(module.addDevice(1));
    frametest::Hosted<CPropDetectorControl> first, second, unbound, missing;
    frametest::Hosted<CPropPDAControl> spectral;
    ASSERT_EQ(first.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(second.control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_EQ(spectral.control->put_Device(1, 0, nullptr), S_OK);
    {
        kvo::base::AssertCapture asserts;
        ASSERT_EQ(missing.control->put_Device(1, 7, nullptr), S_OK);
    }
    EXPECT_TRUE(missing.control->m_bFakeConfig);

    // The controls have no windows: their pages cannot show the rate.
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(first.control->SetRate(25.0), E_FAIL);
    double rate = 0.0;
    ASSERT_EQ(second.control->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 25.0);
    ASSERT_EQ(spectral.control->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 25.0) << "the spectral control edits the same common part";
    ASSERT_EQ(unbound.control->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, CCommonDetectorMethod::kDefaultRate);
    ASSERT_EQ(missing.control->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, CCommonDetectorMethod::kDefaultRate);

    EXPECT_EQ(missing.control->SetRate(3.0), E_FAIL);
    ASSERT_EQ(first.control->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 25.0);
}

TEST_F(DetectorProperty, EventEntriesAreNotOfferedAndTouchNothing) {
    frametest::Hosted<CPropDetectorControl> host;
    IDetectorProperty* control = host.control;
    LONG events = 77, event = 1, pin = 2, output = 3;
    double value = 4.5;
    BSTR command = nullptr, param = nullptr;
    EXPECT_EQ(control->GetEventsSize(&events), E_NOTIMPL);
    EXPECT_EQ(control->SetEventsSize(3), E_NOTIMPL);
    EXPECT_EQ(control->GetEvent(0, &event, &value, &pin, &output, &command, &param), E_NOTIMPL);
    EXPECT_EQ(control->SetEvent(0, 1, 2.0, 3, 4), E_NOTIMPL);
    EXPECT_EQ(events, 77);
    EXPECT_EQ(event, 1);
    EXPECT_EQ(value, 4.5);
    EXPECT_EQ(pin, 2);
    EXPECT_EQ(output, 3);
    EXPECT_EQ(command, nullptr);
    EXPECT_EQ(param, nullptr);
}

// A name given before the window exists is kept and shown at the next
// name call; both kinds show it the same way.
TEST_F(DetectorProperty, TheNameShowsInItsItemOnceTheWindowExists) {
    {
        frametest::Hosted<CPropDetectorControl> detector;
        EXPECT_EQ(detector.control->SetDetectorName(nullptr), S_OK);
        EXPECT_TRUE(detector.control->m_strDetectorName.IsEmpty());
        CComBSTR early(L"UV-1");
        EXPECT_EQ(detector.control->SetDetectorName(early), S_OK);
        ASSERT_EQ(detector.activate(), S_OK);
        EXPECT_EQ(drive::text(::GetDlgItem(detector.window(), 300)), L"") << "window creation does not show it";
        CComBSTR later(L"UV-2");
        EXPECT_EQ(detector.control->SetDetectorName(later), S_OK);
        EXPECT_EQ(drive::text(::GetDlgItem(detector.window(), 300)), L"Detector: UV-2");
    }
    frametest::Hosted<CPropPDAControl> spectral;
    ASSERT_EQ(spectral.activate(), S_OK);
    CComBSTR pdaName(L"DAD-3");
    IPDAProperty* pda = spectral.control;
    EXPECT_EQ(pda->SetPDAName(pdaName), S_OK);
    EXPECT_EQ(drive::text(::GetDlgItem(spectral.window(), 300)), L"Detector: DAD-3");
    EXPECT_EQ(spectral.control->m_strDetectorName, CString(L"DAD-3"));
}

TEST_F(DetectorProperty, CaptionsOfOtherRolesStayAsGiven) {
    frametest::Hosted<CPropDetectorControl> detector;
    frametest::Hosted<CPropPDAControl> spectral;
    for (int role : {0, 4, 5, 8, 11}) {
        CString text = L"kept";
        detector.control->GetControlText(role, text);
        EXPECT_EQ(text, CString(L"kept")) << role;
        spectral.control->GetControlText(role, text);
        EXPECT_EQ(text, CString(L"kept")) << role;
    }
    CString text;
    spectral.control->GetControlText(3, text);
    EXPECT_EQ(text, CString(L"PDA Detector Configuration"));
    detector.control->GetControlText(6, text);
    EXPECT_EQ(text, CString(L"Fixture - Detector")) << "unbound: the module's model name";
}

}  // namespace
