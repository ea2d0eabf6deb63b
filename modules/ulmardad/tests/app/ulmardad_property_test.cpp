// The UlmarDAD property control hosted as the station hosts it: the
// factory's method from the start, whose range and rate the detector
// property entries read and write as given (no table matching); the
// channel's method page once it has a method, and bound to a channel it
// edits that channel's records. The unbound hardware item names the stored
// serial port.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Device.h"
#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMUlmarDAD_DetectorProperty.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADFactory.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"

namespace {

// The tab control of the property control's template.
constexpr int kUlmarDADPropertyTabs = 2060;

class UlmarDADPropertyControl : public RegisteredModuleFixture<CUlmarDADFactory, &ULMARDAD_CLSID_DETECTOR> {
protected:
    UlmarDADPropertyControl() : RegisteredModuleFixture(L"UlmarDADPropertyTest") {}
};

// The entries store what they are given; the channel's table is the
// detector object's concern. Without a window the pages cannot show the
// value: the call fails, and the value stays in the method. (A shown page
// puts its own list's rate back.)
TEST_F(UlmarDADPropertyControl, TheDetectorEntriesEditTheMethodAsGiven) {
    frametest::Hosted<COMUlmarDAD_DetectorProperty> host;
    kvo::base::AssertCapture reports;
    ASSERT_NE(dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(host.control->m_pMethod.get()), nullptr)
        << "the factory's method from the start";
    EXPECT_EQ(host.control->SetRate(7.0), E_FAIL);
    EXPECT_EQ(host.control->SetRange(100.0), E_FAIL);
    double value = 0.0;
    EXPECT_EQ(host.control->GetRate(&value), S_OK);
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(host.control->GetRange(&value), S_OK);
    EXPECT_EQ(value, 100.0);
    SHORT bipolar = 0;
    EXPECT_EQ(host.control->GetBipolar(&bipolar), S_OK);
    EXPECT_EQ(bipolar, 1);
    const std::size_t before = reports.count();
    EXPECT_EQ(host.control->GetRange(nullptr), E_INVALIDARG);
    ASSERT_EQ(reports.count(), before + 1);
    EXPECT_EQ(reports.reports().back().expression, L"Value");
}

TEST_F(UlmarDADPropertyControl, BoundItShowsThePageAndEditsTheChannelsMethodAsGiven) {
    ASSERT_NE(m_pDevice, nullptr);
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMUlmarDAD_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 2, nullptr), S_OK);
    ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
    EXPECT_EQ(frametest::tabTexts(host.window(), kUlmarDADPropertyTabs).size(), 1u);
    ASSERT_NE(dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(host.control->m_pMethod.get()), nullptr);

    auto* rw = dynamic_cast<CUlmarDADRWConfig*>(m_pDevice->GetRWConfig());
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &rw->m_UlmarDAD_DetectorConfig[2]);
    EXPECT_EQ(reports.count(), 0u);
}

// The name is kept and shown in the control's name item through the
// runtime's caption text (the module has none of its own); the control
// keeps its layout.
TEST_F(UlmarDADPropertyControl, SetDetectorNameKeepsAndShowsTheName) {
    constexpr int kNameItem = 300;
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMUlmarDAD_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    const HWND tabs = ::GetDlgItem(host.window(), kUlmarDADPropertyTabs);
    const HWND item = ::GetDlgItem(host.window(), kNameItem);
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(item, nullptr);
    RECT before{};
    ::GetWindowRect(tabs, &before);
    BSTR name = SysAllocString(L"UV 254");
    EXPECT_EQ(host.control->SetDetectorName(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(host.control->m_strDetectorName, CString(L"UV 254"));
    EXPECT_EQ(kvo::user::drive::text(item), L"Detector: UV 254");
    RECT after{};
    ::GetWindowRect(tabs, &after);
    EXPECT_TRUE(before.left == after.left && before.top == after.top && before.right == after.right &&
                before.bottom == after.bottom);
    EXPECT_EQ(host.control->SetDetectorName(nullptr), S_OK);
    EXPECT_TRUE(host.control->m_strDetectorName.IsEmpty());
    EXPECT_EQ(kvo::user::drive::text(item), L"Detector: ");
    EXPECT_EQ(reports.count(), 0u);
}

TEST(UlmarDADPropertyPort, TheStoredSerialPortNamesTheHardwareDialog) {
    CUlmarDADRWConfig rw;
    rw.m_SerialPipeConfig.m_nPort = 3;
    EXPECT_EQ(COMUlmarDAD_DetectorProperty::PortCaption(&rw), CString(L"COM3"));
    EXPECT_TRUE(COMUlmarDAD_DetectorProperty::PortCaption(nullptr).IsEmpty());
}

}  // namespace
