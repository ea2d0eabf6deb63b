// The Ulvo detector's property control hosted as the station hosts it: its
// four method pages, the channel's records found in the device's
// configurations, and one operator message (kind 13) per changed setting
// when the station takes an edited method.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/property_method_exchange.h"
#include "COMUlvo_DetectorProperty.h"
#include "UlvoDevice.h"
#include "UlvoFactory.h"
#include "kvo/base/assert.h"
#include "ulvo_app_fixture.h"

namespace {

constexpr int kUlvoPropertyTabs = 2060;

class UlvoPropertyControl : public UlvoRegisteredModule<CUlvoFactory> {
protected:
    // The cast gives null when the fixture's device is not a CUlvoDevice, so a test that reads
    // m_pUlvo asserts it first.
    UlvoPropertyControl() : m_pUlvo(dynamic_cast<CUlvoDevice*>(m_pDevice)) {}

    static HRESULT give(IBaseProperty* control) {
        CUlvo_DetectorPoolMethod pool(FALSE);
        return propertytest::giveMethod(control, pool);
    }
    // The station takes the method; the operator messages that gave.
    static std::vector<std::wstring> take(IBaseProperty* control) { return propertytest::takeMethodMessages(control); }

    CUlvoDevice* m_pUlvo;
};

TEST_F(UlvoPropertyControl, BoundItShowsFourPagesOverTheChannelsRecords) {
    ASSERT_NE(m_pUlvo, nullptr);
    // Set up before the control is hosted, so that an assert raised while it is activated, bound
    // or given its method is counted too.
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMUlvo_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    // This call binds the control to the device's channel; UnboundItRecordsNothing leaves it out
    // and gets no messages.
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    EXPECT_EQ(frametest::tabTexts(host.window(), kUlvoPropertyTabs).size(), 4u);
    // Addresses are compared, not contents: the control must hand out the device's own records,
    // and an equal copy would fail here.
    EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &m_pUlvo->GetRWConfig()->m_Ulvo_DetectorConfig[0]);
    EXPECT_EQ(host.control->GetSubDeviceROConfig(), &m_pUlvo->GetROConfig()->m_Ulvo_DetectorConfig[0]);
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(UlvoPropertyControl, EachChangedSettingIsOneOperatorMessage) {
    ASSERT_NE(m_pUlvo, nullptr);
    frametest::Hosted<COMUlvo_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    ASSERT_TRUE(host.control->GetSubDeviceFlag());
    // The edits go straight into the method the control holds, without passing through its pages.
    // The old values in the messages below, 254 and 2000, are those of the method that give()
    // brought.
    auto* common = dynamic_cast<CUlvoCommonDetectorMethod*>(host.control->m_pMethod->GetCommon());
    auto* specific = dynamic_cast<CUlvo_DetectorSpecificMethod*>(host.control->m_pMethod->GetSpecific());
    ASSERT_NE(common, nullptr);
    ASSERT_NE(specific, nullptr);
    specific->m_dWavelength = 280;
    common->m_nThresholdB = 2500;
    EXPECT_EQ(take(host.control), (std::vector<std::wstring>{
                                      L"Wavelength was changed from 254 to 280 nm.",
                                      L"Threshold B was changed from 2000 to 2500.",
                                  }));
    // The first take must also make the edited method the new point of comparison, or the change
    // from 254 to 280 would be told again.
    EXPECT_TRUE(take(host.control).empty()) << "the same method again records nothing";
}

TEST_F(UlvoPropertyControl, UnboundItRecordsNothing) {
    frametest::Hosted<COMUlvo_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    auto* common = dynamic_cast<CUlvoCommonDetectorMethod*>(host.control->m_pMethod->GetCommon());
    ASSERT_NE(common, nullptr);
    // The same edit gives a Threshold B message in the bound test, so the empty list below comes
    // from the absent put_Device call.
    common->m_nThresholdB = 2500;
    EXPECT_TRUE(take(host.control).empty());
}

}  // namespace
