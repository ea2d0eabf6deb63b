// The Heliq thermostat's property control hosted as the station hosts it:
// it shows the thermostat's three method pages in order once it has a
// method, bound it edits the
// thermostat's records in the device's configurations, and a change the
// station takes becomes one device message per changed field.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMHeliq_ThermostatProperty.h"
#include "HeliqClassIds.h"
#include "HeliqFactory.h"
#include "KeyNode.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"

namespace {

// The tab control of the property control's template.
constexpr int kHeliqPropertyTabs = 2060;

// Uses the module's plain factory: the tests work on configurations and methods alone and open no
// pipe.
class HeliqPropertyControl : public RegisteredModuleFixture<CHeliqFactory, &HELIQ_CLSID_THERMOSTAT> {
protected:
    HeliqPropertyControl() : RegisteredModuleFixture(L"HeliqPropertyTest") {}

    // Reads the captions back from the tab control in display order, so comparing the lists checks
    // the order of the pages too. Captions longer than 63 characters would be cut.
    static std::vector<std::wstring> HeliqTabTexts(HWND tabs) {
        std::vector<std::wstring> texts;
        const int count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t buffer[64] = {};
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = buffer;
            item.cchTextMax = 64;
            ::SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            texts.emplace_back(buffer);
        }
        return texts;
    }
};

TEST_F(HeliqPropertyControl, ShowsTheThreePagesAndBoundEditsTheThermostatsRecords) {
    ASSERT_NE(m_pDevice, nullptr);
    // Collects failed assertions while the control is hosted and bound; the last check of the test
    // demands that there were none.
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMHeliq_ThermostatProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    HWND tabs = ::GetDlgItem(host.window(), kHeliqPropertyTabs);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    // The pages come with the first method the station hands in.
    EXPECT_TRUE(HeliqTabTexts(tabs).empty());
    // A null method with count -1 is accepted. The control then holds a method of its own, which
    // the next test reaches through m_pMethod.
    ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
    EXPECT_EQ(HeliqTabTexts(tabs),
              (std::vector<std::wstring>{L"General Settings", L"Advance Settings", L"I/O Settings"}));

    auto* rw = dynamic_cast<CHeliqRWConfig*>(m_pDevice->GetRWConfig());
    auto* ro = dynamic_cast<CHeliqROConfig*>(m_pDevice->GetROConfig());
    ASSERT_NE(rw, nullptr);
    ASSERT_NE(ro, nullptr);
    // Comparing addresses proves that the control edits the device's own records and not copies of
    // them.
    EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &rw->m_Heliq_ThermostatConfig[0]);
    EXPECT_EQ(host.control->GetSubDeviceROConfig(), &ro->m_Heliq_ThermostatConfig[0]);
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(HeliqPropertyControl, AnAppliedChangeIsRecordedAsOneDeviceMessagePerField) {
    ASSERT_NE(m_pDevice, nullptr);
    frametest::Hosted<COMHeliq_ThermostatProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
    CHeliq_ThermostatMethod* method = host.control->m_pMethod.get();
    ASSERT_NE(method, nullptr);
    // The fields are set directly in the control's method, in place of input on the pages. The
    // control still has the values from SetMethod to compare with.
    method->m_dTemperature = 42.5;
    method->m_nHeat = HELIQ_HEAT_OFF;

    // Capturing starts after the method was set, so only messages caused by GetMethod are counted.
    // Taking the method is the step that reports the changes.
    kvo::sdk::MessageCapture messages;
    CKeyNode node(L"method");
    LONG count = -1;
    ASSERT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(&node), &count), S_OK);
    std::vector<std::wstring> lines;
    // Other kinds of message may be written as well; only device messages count towards the two
    // expected lines.
    for (const auto& m : messages.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceMessage) lines.push_back(m.text);
    ASSERT_EQ(lines.size(), 2u);
    // Compares the beginning only. The blank after 42.5 makes sure the number ends there, and what
    // follows it is left open. The old value 30.0 is the method's default.
    EXPECT_EQ(lines[0].rfind(L"Temperature was changed from 30.0 to 42.5 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(L"Heating was changed from ", 0), 0u) << lines[1];
    double temperature = 0.0;
    EXPECT_TRUE(node.GetValue(L"Temperature", &temperature));
    EXPECT_DOUBLE_EQ(temperature, 42.5);
}

}  // namespace
