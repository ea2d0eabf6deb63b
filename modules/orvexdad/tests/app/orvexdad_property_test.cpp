// The two OrvexDAD property controls hosted as the station hosts them: each
// shows its method page, and when the station takes a changed method from a
// bound control every changed setting becomes one operator message (code 13)
// - a shared setting once, from the channel that speaks for the instrument.
#include <string>
#include <vector>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "COMOrvexDAD_DetectorProperty.h"
#include "COMOrvexDAD_PDADetectorProperty.h"
#include "CtrlApp.h"
#include "KeyNode.h"
#include "OrvexDADDevice.h"
#include "OrvexDADFactory.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sdk/messages.h"
#include "orvexdad_app_fixture.h"

namespace {

constexpr int kOrvexPropertyTabs = 2060;

class OrvexDADPropertyControls : public ::testing::Test {
protected:
    OrvexDADPropertyControls() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"OrvexDADPropertyControls");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        frametest::startModule();
        m_pDevice = RegisterOrvexDADDevice(m_Factory);
    }
    ~OrvexDADPropertyControls() override {
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // A method at a rate the instrument has: the page snaps the method
    // default's 10 Hz to 5 Hz, which the audit would rightly report.
    template <class Pool>
    static HRESULT Give(IBaseProperty* control) {
        Pool pool(FALSE);
        if (auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(pool.GetCommon())) common->m_dRate = 5.0;
        CKeyNode method(L"Method");
        pool.Save(&method);
        return control->SetMethod(reinterpret_cast<BYTE*>(&method), -1);
    }
    // The station takes the method; the operator messages that gave.
    static std::vector<std::wstring> Take(IBaseProperty* control) {
        kvo::sdk::MessageCapture capture;
        CKeyNode out(L"Method");
        LONG count = -1;
        EXPECT_EQ(control->GetMethod(reinterpret_cast<BYTE*>(&out), &count), S_OK);
        std::vector<std::wstring> texts;
        for (const auto& message : capture.messages())
            if (message.kind == kvo::sdk::MessageKind::DeviceMessage && message.code == 13)
                texts.push_back(message.text);
        return texts;
    }
    template <class Control>
    static COrvexDADCommonDetectorMethod& Common(Control& control) {
        return *dynamic_cast<COrvexDADCommonDetectorMethod*>(control->m_pMethod->GetCommon());
    }

    AFX_MODULE_STATE* m_pState;
    COrvexDADFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    COrvexDADDevice* m_pDevice = nullptr;
};

}  // namespace

TEST_F(OrvexDADPropertyControls, EachControlShowsItsMethodPage) {
    ASSERT_NE(m_pDevice, nullptr);
    kvo::base::AssertCapture reports;
    {
        frametest::Hosted<COMOrvexDAD_DetectorProperty> host;
        ASSERT_EQ(host.activate(), S_OK);
        ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(Give<COrvexDAD_DetectorPoolMethod>(host.control), S_OK);
        EXPECT_EQ(frametest::tabTexts(host.window(), kOrvexPropertyTabs),
                  std::vector<std::wstring>{L"Detector Settings"});
    }
    {
        frametest::Hosted<COMOrvexDAD_PDADetectorProperty> host;
        ASSERT_EQ(host.activate(), S_OK);
        ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(Give<COrvexDAD_PDADetectorPoolMethod>(host.control), S_OK);
        EXPECT_EQ(frametest::tabTexts(host.window(), kOrvexPropertyTabs),
                  std::vector<std::wstring>{L"Spectral Settings"});
    }
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(OrvexDADPropertyControls, ChannelAChangesBecomeOneMessageEach) {
    ASSERT_NE(m_pDevice, nullptr);
    frametest::Hosted<COMOrvexDAD_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(Give<COrvexDAD_DetectorPoolMethod>(host.control), S_OK);
    ASSERT_TRUE(host.control->GetSubDeviceFlag());
    const long before = Common(host.control).m_nWavelength[1];
    Common(host.control).m_nWavelength[1] = before + 26;
    Common(host.control).m_nAutozero = Common(host.control).m_nAutozero ? 0 : 1;
    const std::vector<std::wstring> texts = Take(host.control);
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    CString wavelength;
    wavelength.Format(L"WavelengthB was changed from %d to %d nm.", static_cast<int>(before),
                      static_cast<int>(before + 26));
    EXPECT_EQ(texts[0], std::wstring(wavelength.GetString()));
    EXPECT_EQ(texts[1].rfind(L"Autozero was changed from ", 0), 0u) << texts[1];
    EXPECT_TRUE(Take(host.control).empty()) << "the same method again records nothing";
}

// The PDA is not the channel that speaks for the instrument: a rate changed
// through it is not reported by it, its own scan range is.
TEST_F(OrvexDADPropertyControls, ThePDAControlReportsItsOwnSliceOnly) {
    ASSERT_NE(m_pDevice, nullptr);
    frametest::Hosted<COMOrvexDAD_PDADetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(Give<COrvexDAD_PDADetectorPoolMethod>(host.control), S_OK);
    ASSERT_FALSE(host.control->GetSubDeviceFlag());
    auto* specific = dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(host.control->m_pMethod->GetSpecific());
    ASSERT_NE(specific, nullptr);
    specific->m_nWLStart = 240;
    Common(host.control).m_dRate = 1.0;
    EXPECT_EQ(Take(host.control), (std::vector<std::wstring>{L"Scan start wavelength was changed from 200 to 240 nm."}));
}
