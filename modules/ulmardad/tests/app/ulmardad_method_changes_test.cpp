// The method-change log: each item alone gives its one line with the old
// value first; several changes come in the fixed order; an unchanged method
// gives none. Then the bound property control writing the lines to the
// channel's audit trail when the station takes the edited method.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Device.h"
#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMUlmarDAD_DetectorProperty.h"
#include "KeyNode.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADFactory.h"
#include "UlmarDADMethodChanges.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sdk/messages.h"

namespace {

// One row of the table below: edit changes a default method and lines holds what the comparison
// must then give, an empty list meaning no change. As edit is a plain function pointer, a row's
// lambda cannot capture anything.
struct UlmarDADChangeCase {
    const char* name;
    void (*edit)(CUlmarDAD_DetectorPoolMethod&);
    std::vector<std::wstring> lines;
};

// Compares the common and the specific records of both methods in one call and copies the lines to
// std::wstring in the order they come, so a wrong order fails the comparison as surely as a wrong
// text.
std::vector<std::wstring> UlmarDADLinesOf(const CUlmarDAD_DetectorPoolMethod& before,
                                          const CUlmarDAD_DetectorPoolMethod& after) {
    std::vector<std::wstring> lines;
    for (const CString& line :
         UlmarDADMethodChangeLines({before.Common(), before.Specific()}, {after.Common(), after.Specific()}))
        lines.emplace_back(line.GetString());
    return lines;
}

TEST(UlmarDADMethodChanges, EachChangedItemGivesItsLineInTheFixedOrder) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    using M = CUlmarDAD_DetectorPoolMethod;
    // Each old value expected here comes from SetDefault, so a changed default breaks its row. The
    // texts also pin the number formats: rate has one decimal, D-threshold two (12.5 is written as
    // 12.50), range and wavelength none.
    const UlmarDADChangeCase cases[] = {
        {"unchanged", [](M&) {}, {}},
        {"range", [](M& m) { m.Specific().m_dRange = 2000.0; }, {L"Range was changed from 10000 to 2000 mAU."}},
        {"rate", [](M& m) { m.Common().m_dRate = 5.0; }, {L"Rate was changed from 10.0 to 5.0 Hz."}},
        {"time constant", [](M& m) { m.Common().m_nTimeConstant = 4; },
         {L"Time constant was changed from \"1 s\" to \"4 s\"."}},
        {"half width", [](M& m) { m.Common().m_nHalfWidth = 9; }, {L"Halfwidth was changed from 4 to 9."}},
        {"wavelength", [](M& m) { m.Specific().m_dWavelength = 280.0; },
         {L"Wavelength was changed from 254 to 280 nm."}},
        {"lamp", [](M& m) { m.Common().m_nLampState = ULMARDAD_LAMP_OFF; },
         {L"Lamp state was changed from \"Keep State\" to \"Turn Off\"."}},
        {"autozero", [](M& m) { m.Common().m_nAutozero = 1; }, {L"Autozero was changed from \"No\" to \"Yes\"."}},
        {"D function", [](M& m) { m.Common().m_nDFunction = ULMARDAD_DFUNC_A_PLUS_B; },
         {L"D-channel option was changed from \"D\" to \"A+B\"."}},
        {"threshold", [](M& m) { m.Common().m_dDThreshold = 12.5; },
         {L"D-threshold was changed from 1.00 to 12.50 mAU."}},
        {"three at once, in the table's order",
         [](M& m) {
             // The edits run threshold, wavelength, rate, while the expected lines run rate,
             // wavelength, threshold: the order of assignment must not show in the log.
             m.Common().m_dDThreshold = 2.0;
             m.Specific().m_dWavelength = 300.0;
             m.Common().m_dRate = 20.0;
         },
         {L"Rate was changed from 10.0 to 20.0 Hz.", L"Wavelength was changed from 254 to 300 nm.",
          L"D-threshold was changed from 1.00 to 2.00 mAU."}},
    };
    // Shared by all rows and never edited; each row builds its own after method, so one row's edit
    // cannot reach the next.
    CUlmarDAD_DetectorPoolMethod before(FALSE);
    before.SetDefault();
    for (const auto& c : cases) {
        CUlmarDAD_DetectorPoolMethod after(FALSE);
        after.SetDefault();
        c.edit(after);
        EXPECT_EQ(UlmarDADLinesOf(before, after), c.lines) << c.name;
    }
}

class UlmarDADMethodChangeLog : public RegisteredModuleFixture<CUlmarDADFactory, &ULMARDAD_CLSID_DETECTOR> {
protected:
    UlmarDADMethodChangeLog() : RegisteredModuleFixture(L"UlmarDADMethodChangeLog") {}
};

TEST_F(UlmarDADMethodChangeLog, ATakenChangeIsLoggedForTheBoundChannel) {
    ASSERT_NE(m_pDevice, nullptr);
    frametest::Hosted<COMUlmarDAD_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 1, nullptr), S_OK);
    // The method is set after the channel is bound, and it supplies the old values (halfwidth 4,
    // wavelength 254) that the log lines quote.
    ASSERT_EQ(host.control->SetMethod(nullptr, -1), S_OK);
    auto* method = dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(host.control->m_pMethod.get());
    ASSERT_NE(method, nullptr);
    // The edits go straight into the control's own method, so no page takes part; the old values
    // must come from what the control kept apart from m_pMethod.
    method->Common().m_nHalfWidth = 7;
    method->Specific().m_dWavelength = 320.0;

    // Set up after binding and SetMethod, right before GetMethod, the call whose messages are
    // examined.
    kvo::sdk::MessageCapture messages;
    CKeyNode node(L"method");
    LONG count = -1;
    ASSERT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(&node), &count), S_OK);
    std::vector<std::wstring> audit;
    // Messages of other kinds are passed over; the audit lines must match in number and order, and
    // each must name the channel as its source.
    for (const auto& m : messages.messages())
        if (m.kind == kvo::sdk::MessageKind::Audit) {
            audit.push_back(m.text);
            EXPECT_EQ(m.source, L"channel 1");
        }
    EXPECT_EQ(audit, (std::vector<std::wstring>{L"Halfwidth was changed from 4 to 7.",
                                                L"Wavelength was changed from 254 to 320 nm."}));
}

}  // namespace
