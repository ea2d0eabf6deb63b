// The Ubra pump's property control hosted as the station hosts it, bound to
// the pump of device 1: the auxiliary pump's page for a pump that runs as
// one, the plain pump page otherwise; an applied edit of an auxiliary pump's
// method recorded as one device message per changed field, in the user's
// units, and none for a solvent pump.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMUbra_LCProperty.h"
// The fixtures take the device classes from the control's headers.
#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "KeyNode.h"
#include "UbraClassIds.h"
#include "UbraFactory.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "ubra_method_ids.h"

namespace {

namespace drive = kvo::user::drive;

class UbraPropertyControl : public RegisteredModuleFixture<CUbraFactory, &UBRA_CLSID_LC> {
protected:
    UbraPropertyControl() : RegisteredModuleFixture(L"UbraPropertyTest") {}

    CUbra_LCRWConfig& Record() {
        return dynamic_cast<CUbraRWConfig*>(m_pDevice->GetRWConfig())->m_Ubra_LCConfig[0];
    }
    // The device messages an applied edit of `host`'s method gives.
    static std::vector<std::wstring> AppliedAuditLines(frametest::Hosted<COMUbra_LCProperty>& host) {
        kvo::sdk::MessageCapture messages;
        CKeyNode node(L"method");
        LONG count = -1;
        EXPECT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(&node), &count), S_OK);
        std::vector<std::wstring> lines;
        for (const auto& m : messages.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceMessage) lines.push_back(m.text);
        return lines;
    }
};

TEST_F(UbraPropertyControl, AuxiliaryPumpGetsItsOwnPageAndSolventPumpThePlainOne) {
    ASSERT_NE(m_pDevice, nullptr);
    for (BYTE aux : {0, 1}) {
        SCOPED_TRACE(aux);
        Record().m_byAuxiliaryPump = aux;
        frametest::Hosted<COMUbra_LCProperty> host;
        ASSERT_EQ(host.activate(), S_OK);
        ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
        // One tab, and the page on it is the pump's kind's.
        ASSERT_EQ(host.control->GetPageCount(), 1);
        ASSERT_NE(host.control->GetPage(0), nullptr);
        EXPECT_EQ(host.control->GetPage(0)->GetTemplateID(), aux ? IDD_UBRA_LC_AUX_PAGE : IDD_UBRA_LC_PAGE1);
        HWND flow = drive::findById(host.window(), IDC_UBRA_AUX_INIT_FLOW);
        EXPECT_EQ(flow != nullptr && drive::isVisible(flow), aux != 0);
    }
}

TEST_F(UbraPropertyControl, AuxiliaryPumpEditIsRecordedInTheUsersUnits) {
    ASSERT_NE(m_pDevice, nullptr);
    Record().m_Units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    const struct {
        BYTE aux;
        std::vector<std::wstring> lines;
    } cases[] = {
        {1,
         {L"Initial flow of aux LC was changed from 1.00 to 2.50 ml/min.",
          L"High pressure limit of aux LC was changed from 70.0 to 60.0 bar."}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aux);
        Record().m_byAuxiliaryPump = c.aux;
        frametest::Hosted<COMUbra_LCProperty> host;
        ASSERT_EQ(host.activate(), S_OK);
        ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
        CUbra_LCSpecificMethod* specific = host.control->m_pMethod->GetUbraSpecific();
        ASSERT_NE(specific, nullptr);
        UBRA_AUX_METHOD_FIELDS fields = specific->GetUbraAuxFields();
        fields.AuxInitFlow = 2.5;
        fields.AuxHighPressureLimit = 6.0;
        fields.AuxLowPressureLimit = 0.5;  // no field of its own, no line
        specific->SetUbraAuxFields(fields);
        EXPECT_EQ(AppliedAuditLines(host), c.lines);
    }
}

}  // namespace
