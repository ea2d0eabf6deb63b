// The Gantu pump's property control hosted as the station hosts it: its
// "HW Status" item is there and usable whether or not the control is bound,
// unbound it shows the configuration stored with the method under the
// connection the stored user configuration names, and bound it edits the
// bound channel's records in the device's configurations.
#include <string>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMGantu_LCProperty.h"
#include "GantuClassIds.h"
#include "GantuFactory.h"
#include "Gantu_LCSpecificMethod.h"
#include "KeyNode.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"

namespace {

namespace drive = kvo::user::drive;

// The "HW Status" item of the control's template.
constexpr int kGantuPropertyHwStatus = 214;

class GantuPropertyControl : public RegisteredModuleFixture<CGantuFactory, &GANTU_CLSID_LC> {
protected:
    GantuPropertyControl() : RegisteredModuleFixture(L"GantuPropertyTest") {}

    // Clicks "HW Status" and answers the caption of the dialog it opened
    // ("<none>" when none came up).
    static std::wstring HwStatusCaption(frametest::Hosted<COMGantu_LCProperty>& host) {
        std::wstring caption = L"<none>";
        drive::Script script;
        script.dialog([&](HWND dialog) {
            caption = drive::text(dialog);
            drive::click(::GetDlgItem(dialog, IDCANCEL));
        });
        ::SendMessageW(host.window(), WM_COMMAND, MAKEWPARAM(kGantuPropertyHwStatus, BN_CLICKED), 0);
        EXPECT_TRUE(script.unexpected().empty());
        return caption;
    }
};

TEST_F(GantuPropertyControl, UnboundHwStatusShowsTheStoredConfigurationUnderItsConnection) {
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMGantu_LCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    HWND item = ::GetDlgItem(host.window(), kGantuPropertyHwStatus);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(::IsWindowVisible(item));
    EXPECT_TRUE(::IsWindowEnabled(item));

    CGantuRWConfig* stored = host.control->GetRWConfig();
    ASSERT_NE(stored, nullptr);
    struct {
        const char* name;
        long interfaceKind;
        const wchar_t* address;
        long port;
        const wchar_t* caption;
    } const cases[] = {
        {"LAN", CGantuRWConfig::INTERFACE_LAN, L"127.0.7.96:10001", 1, L"TCP_IP 127.0.7.96:10001"},
        {"serial line", CGantuRWConfig::INTERFACE_SERIAL, L"127.0.7.96:10001", 3, L"COM3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stored->m_nInterface = c.interfaceKind;
        ASSERT_TRUE(stored->m_TCPPipeConfig.SetAddressText(c.address));
        stored->m_SerialPipeConfig.m_nPort = c.port;
        EXPECT_EQ(HwStatusCaption(host), c.caption);
    }
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(GantuPropertyControl, BoundItEditsTheChannelsRecordsAndHwStatusShowsTheDevice) {
    ASSERT_NE(m_pDevice, nullptr);
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMGantu_LCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 2, nullptr), S_OK);
    auto* rw = dynamic_cast<CGantuRWConfig*>(m_pDevice->GetRWConfig());
    auto* ro = dynamic_cast<CGantuROConfig*>(m_pDevice->GetROConfig());
    ASSERT_NE(rw, nullptr);
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &rw->m_Gantu_LCConfig[2]);
    EXPECT_EQ(host.control->GetSubDeviceROConfig(), &ro->m_Gantu_LCConfig[2]);
    HWND item = ::GetDlgItem(host.window(), kGantuPropertyHwStatus);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(item));
    // A pump that is not connected says so instead of naming a connection.
    EXPECT_EQ(HwStatusCaption(host), L"No Communication");
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(GantuPropertyControl, AnAppliedChangeIsRecordedAsADeviceMessageByEveryChannel) {
    ASSERT_NE(m_pDevice, nullptr);
    for (long channel : {0L, 1L}) {
        SCOPED_TRACE(channel);
        frametest::Hosted<COMGantu_LCProperty> host;
        ASSERT_EQ(host.activate(), S_OK);
        ASSERT_EQ(host.control->put_Device(1, channel, nullptr), S_OK);
        ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
        auto* specific = dynamic_cast<CGantu_LCSpecificMethod*>(host.control->m_pMethod->GetSpecific());
        ASSERT_NE(specific, nullptr);
        specific->m_nCompensation = 1;
        specific->m_nBrightness = 7;

        kvo::sdk::MessageCapture messages;
        CKeyNode node(L"method");
        LONG count = -1;
        ASSERT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(&node), &count), S_OK);
        std::vector<std::wstring> lines;
        for (const auto& m : messages.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceMessage) lines.push_back(m.text);
        EXPECT_EQ(lines, (std::vector<std::wstring>{L"Compensation was changed from Off to Learned 0 (tmp).",
                                                    L"Brightness was changed from 4 (50%) to 8 (100%)."}));
    }
}

}  // namespace
