// The two Qor property controls hosted as the station hosts them: the pages
// each model gets, and the operator messages a bound Detector control
// writes when the station takes a changed method.
#include <memory>
#include <string>
#include <vector>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "COMQor_DetectorProperty.h"
#include "COMQor_PDADetectorProperty.h"
#include "QorDevice.h"
#include "QorFactory.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"

namespace {

namespace drive = kvo::user::drive;

constexpr int kQorPropertyTabs = 2060;

// The module as the station loads it: an application answering the Qor
// factory, and Qor devices registered as the station's AddDev makes them.
class QorPropertyControls : public ::testing::Test {
protected:
    // The factory is a member and the application gets its address, so the module state is made
    // current first and then the application is built, given the factory and started, in that
    // order.
    QorPropertyControls() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"KvoVakuQorPropertyTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    // The application is stopped and deleted here, while m_Factory still exists: members are
    // destroyed after this body, so the application does not outlive the factory it points to.
    ~QorPropertyControls() override {
        AFX_MANAGE_STATE(m_pState);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // Device 1 with four Detector channels, identified as `model`.
    CQorDevice* addDevice(LPCTSTR model) {
        AFX_MANAGE_STATE(m_pState);
        auto* device = dynamic_cast<CQorDevice*>(m_Factory.CreateDevice(1));
        if (!device) return nullptr;
        // The model name is set before registration and before the channels are created, because
        // the pages a control offers depend on it.
        device->GetROConfig()->m_strDevName = model;
        // A non-zero result means the station did not take the device, so it is still owned here
        // and must be deleted. After a success this function no longer deletes it.
        if (RegisterDevice(device) != 0) {
            delete device;
            return nullptr;
        }
        device->EnsureSubDevices();
        return device;
    }

    static std::vector<std::wstring> tabs(HWND control) { return frametest::tabTexts(control, kQorPropertyTabs); }
    // Saves a default method pool into a key node and passes the node's address as bytes, with -1
    // for the length. The node is a local and is gone when the call returns.
    static HRESULT give(IBaseProperty* control) {
        CQor_DetectorPoolMethod pool(FALSE);
        CKeyNode method(L"Method");
        pool.Save(&method);
        return control->SetMethod(reinterpret_cast<BYTE*>(&method), -1);
    }
    // The station takes the method; the operator messages that gave.
    static std::vector<std::wstring> take(IBaseProperty* control) {
        // The capture has to exist before GetMethod runs, since the messages are written during
        // that call.
        kvo::sdk::MessageCapture capture;
        CKeyNode out(L"Method");
        LONG count = -1;
        EXPECT_EQ(control->GetMethod(reinterpret_cast<BYTE*>(&out), &count), S_OK);
        std::vector<std::wstring> texts;
        // Only device messages with code 13 are kept, so an empty result means none of that sort,
        // not that nothing at all was written.
        for (const auto& message : capture.messages())
            if (message.kind == kvo::sdk::MessageKind::DeviceMessage && message.code == 13) texts.push_back(message.text);
        return texts;
    }
    // Gives the live method inside the control, so a test can change fields without going through
    // the pages. The cast result is dereferenced unchecked; call it after give().
    static CQorCommonDetectorMethod& edited(COMQor_DetectorProperty* control) {
        return *dynamic_cast<CQorCommonDetectorMethod*>(control->m_pMethod->GetCommon());
    }

    AFX_MODULE_STATE* m_pState;
    CQorFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

}  // namespace

TEST_F(QorPropertyControls, TheSeries18ModelsGetTheIOAndOtherPages) {
    struct Case {
        LPCTSTR model;
        std::vector<std::wstring> pages;
    } cases[] = {
        {L"Qor18DAD800", {L"Basic Settings", L"I/O Settings", L"Other Settings"}},
        {L"Pimo18FIX", {L"Basic Settings", L"I/O Settings", L"Other Settings"}},
        {L"QorDAD800", {L"Basic Settings"}},
        {L"QorFIX", {L"Basic Settings"}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(addDevice(c.model), nullptr) << std::wstring(c.model);
        {
            // Declared before the host, so it counts asserts raised during activation, binding,
            // method loading and the reading of the tabs.
            kvo::base::AssertCapture reports;
            frametest::Hosted<COMQor_DetectorProperty> host;
            ASSERT_EQ(host.activate(), S_OK);
            ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
            ASSERT_EQ(give(host.control), S_OK);
            EXPECT_EQ(tabs(host.window()), c.pages) << std::wstring(c.model);
            // Bound, the pages find the channel's records in the device's configuration.
            EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &host.control->GetRWConfig()->m_Qor_DetectorConfig[0]);
            EXPECT_EQ(reports.count(), 0u) << std::wstring(c.model);
        }
        // The inner block has already destroyed the control bound to this device. Removing device
        // 1 then frees the number for the next model, which registers under the same one.
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
    }
}

TEST_F(QorPropertyControls, ThePDAControlHasItsOnePage) {
    ASSERT_NE(addDevice(L"Qor18DAD800"), nullptr);
    frametest::Hosted<COMQor_PDADetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    CQor_PDADetectorPoolMethod pool(FALSE);
    CKeyNode method(L"Method");
    pool.Save(&method);
    ASSERT_EQ(host.control->SetMethod(reinterpret_cast<BYTE*>(&method), -1), S_OK);
    EXPECT_EQ(tabs(host.window()), std::vector<std::wstring>{L"PDA Settings"});
}

TEST_F(QorPropertyControls, OnlyTheChannelThatSpeaksForTheInstrumentRecordsChanges) {
    ASSERT_NE(addDevice(L"Qor18DAD800"), nullptr);
    {
        frametest::Hosted<COMQor_DetectorProperty> master;
        ASSERT_EQ(master.activate(), S_OK);
        ASSERT_EQ(master.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(give(master.control), S_OK);
        ASSERT_TRUE(master.control->GetSubDeviceFlag());
        // Index 1 is shown to the operator as S2, and 2000 is the value the default method held.
        // The lamp message is expected first although the threshold is edited first.
        edited(master.control).m_nDOThresh[1] = 2500;
        edited(master.control).m_bAutoLampMode = true;
        EXPECT_EQ(take(master.control), (std::vector<std::wstring>{
                                             L"Lamp turn mode was changed from Disabled to Enabled.",
                                             L"Threshold S2 was changed from 2000 to 2500mAU.",
                                         }));
        // Taking the method makes it the new basis for comparison, so the step from 2000 to 2500
        // is not reported twice.
        EXPECT_TRUE(take(master.control).empty()) << "the same method again records nothing";
    }
    frametest::Hosted<COMQor_DetectorProperty> other;
    ASSERT_EQ(other.activate(), S_OK);
    ASSERT_EQ(other.control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_EQ(give(other.control), S_OK);
    ASSERT_FALSE(other.control->GetSubDeviceFlag());
    // The lamp switch is the same change that gave a message on channel 0; here it must give none,
    // because channel 1 does not carry the sub-device flag.
    edited(other.control).m_nWavelength[0] = 300;
    edited(other.control).m_bAutoLampMode = true;
    EXPECT_TRUE(take(other.control).empty());
}

TEST_F(QorPropertyControls, TheStatusLineNamesTheInstrument) {
    CQorDevice* device = addDevice(L"Qor18DAD800");
    ASSERT_NE(device, nullptr);
    frametest::Hosted<COMQor_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    device->GetSubDevice(0, QOR_CLSID_DETECTOR)->NotifyStateChanged();
    // The status text is read after the queue is pumped, so an update posted by the notification
    // has been handled.
    drive::pump();
    const std::wstring status = drive::text(::GetDlgItem(host.window(), 210));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the state text after it open.
    EXPECT_EQ(status.rfind(L"Qor Status: ", 0), 0u) << status;
}
