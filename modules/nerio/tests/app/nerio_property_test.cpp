// The collector's property control: the audit lines of a method change (a
// pure table around the 1e-6 step, in the user's flow unit), the control
// hosted as the station hosts it and bound to the collector of device 1 (one
// "Basic Settings" page; an edit the station takes becomes device messages,
// none from an unbound control), and the hardware-status item of a control
// bound to no device, which shows the stored read-only configuration under
// the box's caption.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMNerio_FRCProperty.h"
// The fixtures take the device classes from the control's headers.
#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "KeyNode.h"
#include "NerioClassIds.h"
#include "NerioFactory.h"
#include "NerioMethodChanges.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"

namespace {

namespace nprdrive = kvo::user::drive;

std::vector<std::wstring> NerioLines(const std::vector<CString>& lines) {
    std::vector<std::wstring> texts;
    for (const CString& line : lines) texts.emplace_back(line.GetString());
    return texts;
}

TEST(NerioMethodChanges, LinesForWhatChangedByAtLeastTheStep) {
    const std::wstring ul = FlowUnitText(CFlow::fu_ulmin).GetString();
    const struct {
        const char* name;
        double flowBefore, flowAfter, deadBefore, deadAfter;
        long unit;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"nothing changed", 10.0, 10.0, 0.0, 0.0, CFlow::fu_mlmin, {}},
        {"below the step", 10.0, 10.0000005, 0.0, 0.0000009, CFlow::fu_mlmin, {}},
        {"the step itself", 0.5, 0.5, 0.0, 0.000001, CFlow::fu_mlmin, {L"Dead volume was changed from 0 to 1e-06 ml."}},
        {"both, flow in the user's unit",
         10.0,
         2.5,
         1.5,
         20.0,
         CFlow::fu_ulmin,
         {L"Flow rate was changed from 10000 to 2500 " + ul + L".", L"Dead volume was changed from 1.5 to 20 ml."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CNerio_FRCMethod before, after;
        before.m_dFlowRate = c.flowBefore;
        after.m_dFlowRate = c.flowAfter;
        before.m_dDeadVolume = c.deadBefore;
        after.m_dDeadVolume = c.deadAfter;
        EXPECT_EQ(NerioLines(NerioMethodChangeLines(before, after, c.unit)), c.lines);
    }
}

// The read-only configuration dialog as the factory would make it: it
// records its caption and the configuration it was given.
class NerioRecordingHardwareDlg : public CROConfigDlg {
public:
    INT_PTR DoModal() override {
        s_Caption = GetTitle();
        auto* config = dynamic_cast<CNerioROConfig*>(m_pConfig);
        s_Serial = config ? config->m_strSerialNumber : CString(L"<none>");
        ++s_Shown;
        return IDOK;
    }
    static inline CString s_Caption, s_Serial;
    static inline int s_Shown = 0;
};

class NerioHardwareDlgFactory : public CNerioFactory {
public:
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return new NerioRecordingHardwareDlg; }
};

template <class Factory>
class NerioPropertyControlT : public RegisteredModuleFixture<Factory, &NERIO_CLSID_FRC> {
protected:
    NerioPropertyControlT() : RegisteredModuleFixture<Factory, &NERIO_CLSID_FRC>(L"NerioPropertyTest") {}

    // The device messages an applied edit of `host`'s method gives: the
    // station asks whether it changed (the pages save), then takes it.
    static std::vector<std::wstring> AppliedLines(frametest::Hosted<COMNerio_FRCProperty>& host) {
        kvo::sdk::MessageCapture messages;
        SHORT changed = -1;
        EXPECT_EQ(host.control->get_Changed(&changed), S_OK);
        CKeyNode node(L"method");
        LONG count = -1;
        EXPECT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(&node), &count), S_OK);
        std::vector<std::wstring> lines;
        for (const auto& m : messages.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceMessage) lines.push_back(m.text);
        return lines;
    }
};
using NerioPropertyControl = NerioPropertyControlT<CNerioFactory>;
using NerioUnboundHardwareStatus = NerioPropertyControlT<NerioHardwareDlgFactory>;

TEST_F(NerioPropertyControl, EditTakenByTheStationIsReportedOnlyWhenBound) {
    ASSERT_NE(this->m_pDevice, nullptr);
    for (bool bound : {true, false}) {
        SCOPED_TRACE(bound);
        frametest::Hosted<COMNerio_FRCProperty> host;
        ASSERT_EQ(host.activate(), S_OK);
        if (bound) {
            ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
        }
        ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
        ASSERT_EQ(host.control->GetPageCount(), 1);
        ASSERT_NE(host.control->GetPage(0), nullptr);
        EXPECT_EQ(host.control->GetPage(0)->GetTemplateID(), static_cast<UINT>(IDD_NERIO_FRC_PAGE1));
        ASSERT_TRUE(nprdrive::type(nprdrive::findById(host.window(), IDC_NERIO_FLOW_RATE), L"12.5"));
        ASSERT_TRUE(nprdrive::type(nprdrive::findById(host.window(), IDC_NERIO_DEAD_VOLUME), L"3"));
        const std::vector<std::wstring> expected =
            bound ? std::vector<std::wstring>{L"Flow rate was changed from 10 to 12.5 ml/min.",
                                              L"Dead volume was changed from 0 to 3 ml."}
                  : std::vector<std::wstring>{};
        EXPECT_EQ(AppliedLines(host), expected);
        // Handed over, the same method is no change.
        EXPECT_TRUE(AppliedLines(host).empty());
    }
}

TEST_F(NerioUnboundHardwareStatus, ShowsTheStoredConfigurationUnderTheBoxCaption) {
    frametest::Hosted<COMNerio_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_NE(host.control->m_pROConfig, nullptr);
    dynamic_cast<CNerioROConfig&>(*host.control->m_pROConfig).m_strSerialNumber = L"77";
    NerioRecordingHardwareDlg::s_Shown = 0;
    const LRESULT result =
        ::SendMessageW(host.window(), WM_COMMAND, MAKEWPARAM(IDC_NERIO_MON_HW_STATUS, BN_CLICKED), 0);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(NerioRecordingHardwareDlg::s_Shown, 1);
    // The stored user configuration names no box by default.
    EXPECT_EQ(NerioRecordingHardwareDlg::s_Caption, L"HSBHID ");
    EXPECT_EQ(NerioRecordingHardwareDlg::s_Serial, L"77");

    // Without its stored configurations the item reports and fails.
    host.control->m_pROConfig.reset();
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(::SendMessageW(host.window(), WM_COMMAND, MAKEWPARAM(IDC_NERIO_MON_HW_STATUS, BN_CLICKED), 0), E_FAIL);
    ASSERT_EQ(asserts.reports().size(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"m_pROConfig");
    EXPECT_EQ(NerioRecordingHardwareDlg::s_Shown, 1);
}

}  // namespace
