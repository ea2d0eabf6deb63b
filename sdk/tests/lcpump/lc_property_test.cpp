// The family-B property control of a pump channel over the test pump
// device: the item table and its enabled rule, the captions, the binding to
// the device's gradient, the method exchange, and the read, send and
// hardware-configuration items clicked as a user clicks them.
#include "lcpump_fixture.h"

namespace lcpumptest {
namespace {

namespace drive = kvo::user::drive;
using kvo::sdk::test::row;

const std::vector<CPumpGradientRow> kGradient = {row(0.0, 1.0, 100.0), row(5.0, 1.5, 40.0, 60.0)};

using PumpControl = proptest::HostedControl<CLCPumpTestProperty>;

// The node travels as a cast pointer, with -1 in place of a byte count. Callers keep ownership and
// often pass a temporary that dies at the end of the statement, so the control has to take what it
// needs before SetMethod returns.
HRESULT giveNode(CLCPumpTestProperty* control, CKeyNode* node) {
    return control->SetMethod(reinterpret_cast<BYTE*>(node), -1);
}

// The caller owns the node and the control fills it in place; nothing is allocated for the caller
// to free.
HRESULT takeNode(CLCPumpTestProperty* control, CKeyNode& node) {
    LONG count = -1;
    return control->GetMethod(reinterpret_cast<BYTE*>(&node), &count);
}

// The gradient and pump part written straight into a node, as the control
// exchanges them.
std::unique_ptr<CKeyNode> controlNode(const std::vector<CPumpGradientRow>& rows, double maxPressure) {
    // The parts go into the node itself, whereas pumpMethodNode puts them under the
    // kSpecificMethodChild child. Handing a control the other layout would not exercise the same
    // exchange.
    CLCPumpTestMethod method;
    method.SetDefault();
    EXPECT_TRUE(method.GetGradient()->SetRows(rows));
    method.specific().m_dMaxPressure = maxPressure;
    auto node = std::make_unique<CKeyNode>(L"Method");
    EXPECT_TRUE(method.SaveGradientAndSpecific(node.get()));
    return node;
}

SHORT changed(CLCPumpTestProperty* control) {
    // Starting at -1 keeps a call that never writes its result from passing as 0 or 1.
    SHORT value = -1;
    EXPECT_EQ(control->get_Changed(&value), S_OK);
    return value;
}

HWND limitField(const PumpControl& control) { return drive::findById(control.window(), IDC_LCPUMP_MAXPRESSURE); }

// The command is sent straight to the window, so it arrives even when the button is disabled. The
// send test needs this, because the item table expects 212 to be disabled both unbound and bound.
// SendMessage returns only after the handler has run, so results can be checked on the next line.
void click(HWND control, int item) {
    ::SendMessageW(control, WM_COMMAND, MAKEWPARAM(item, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(control, item)));
}

// One table is walked twice, before and after binding, so each row states both answers of the
// rule. Item 211 at index 1, for example, goes from disabled to enabled, while 213 at index 5
// stays disabled throughout.
TEST(LCPumpProperty, ItemTableAndEnabledRuleFollowTheBindingOnly) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpControl control;
    struct Row {
        int index;
        UINT item;
        bool unbound;  // enabled while unbound
        bool bound;
    };
    const Row rows[] = {
        {0, 0, true, true},        {1, 211, false, true},   {2, 212, false, false}, {3, 214, false, true},
        {4, 210, false, true},     {5, 213, false, false},  {6, 1001, true, true},  {7, 1000, false, true},
        {8, 1002, false, false},   {9, 0, true, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(control->GetControlId(r.index), r.item) << "index " << r.index;
        EXPECT_EQ(control->IsControlEnabled(r.index), r.unbound) << "unbound, index " << r.index;
    }
    ASSERT_EQ(control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveNode(control.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
    // Neither read-only nor a busy pump disables an item.
    ASSERT_EQ(control->put_ReadOnly(1), S_OK);
    auto* state = dynamic_cast<CLCState*>(module.pump(1, 0)->GetState());
    ASSERT_NE(state, nullptr);
    // The extra flag makes the state busy, which sets up the second half of the claim: a busy pump
    // on a read-only control still gives the same answers.
    state->SetExtraFlag(true);
    module.pump(1, 0)->NotifyStateChanged();
    // Runs the message loop so that window updates queued by the notice are done before the
    // buttons are compared.
    drive::pump();
    for (const Row& r : rows) {
        EXPECT_EQ(control->IsControlEnabled(r.index), r.bound) << "bound, index " << r.index;
        // Indices 0 and 9 carry item 0 and have no window to look up, so for them the rule alone
        // is checked. For the others the real window must agree with the rule wherever the control
        // has one.
        if (HWND item = r.item ? control.item(static_cast<int>(r.item)) : nullptr) {
            EXPECT_EQ(drive::isEnabled(item), r.bound) << "item " << r.item;
        }
    }
}

TEST(LCPumpProperty, CaptionsNameTheInstrumentAndTheDevice) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpControl control;
    ASSERT_EQ(control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_EQ(giveNode(control.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
    CString device;
    control->GetDeviceCaption(device);
    const struct {
        int item;
        std::wstring text;
    } captions[] = {
        {211, L"Get Method from Instrument"},
        {212, L"Send Method to Instrument"},
        {214, L"Instrument Configuration"},
        {1001, std::wstring(device) + L" - Instrument Method"},
        {1000, L"Instrument Method"},
    };
    // The expected text of item 1001 is built from this caption. Were it empty, the comparison
    // would pass on " - Instrument Method" without naming a device.
    EXPECT_FALSE(device.IsEmpty());
    for (const auto& c : captions) EXPECT_EQ(drive::text(control.item(c.item)), c.text) << "item " << c.item;
}

TEST(LCPumpProperty, BoundControlsEditTheDevicesGradientEachForItsSolvent) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    // Hosts go in the reverse order of the windows they make.
    PumpControl first, second;
    ASSERT_EQ(first->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(second->put_Device(1, 2, nullptr), S_OK);
    EXPECT_EQ(first->method()->GetSolventIndex(), 0);
    EXPECT_EQ(second->method()->GetSolventIndex(), 2);
    // These compare pointers, not rows: channels 0 and 2 must hold the very same gradient object,
    // which is also the one the pump channel holds.
    EXPECT_EQ(first->method()->GetGradient(), second->method()->GetGradient());
    EXPECT_EQ(first->method()->GetGradient(), module.pump(1, 0)->GetGradient());

    // The method goes in through the second control and is read through the first, so the rows can
    // only have arrived by way of the shared gradient.
    ASSERT_EQ(giveNode(second.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
    EXPECT_EQ(rowsOf(first->method()->GetGradient()), kGradient);

    // No channel answers device 7: the control binds to nothing and its
    // method keeps a gradient of its own.
    PumpControl elsewhere;
    {
        // Catches the assertions that binding to an absent device may raise. The call still
        // answers S_OK, so the missing binding shows only in the method: a separate gradient and
        // solvent index -1.
        kvo::base::AssertCapture quiet;
        ASSERT_EQ(elsewhere->put_Device(7, 0, nullptr), S_OK);
    }
    EXPECT_NE(elsewhere->method()->GetGradient(), first->method()->GetGradient());
    EXPECT_EQ(elsewhere->method()->GetSolventIndex(), -1);
}

TEST(LCPumpProperty, MethodExchangeWritesTheNodeDirectlyAndLeavesNothingChanged) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpControl control;
    ASSERT_EQ(control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_EQ(giveNode(control.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
    EXPECT_EQ(changed(control.operator->()), 0) << "after SetMethod";
    EXPECT_EQ(drive::text(limitField(control)), L"30");

    // Typing alone marks the control changed. The limit reaches the node only when GetMethod
    // collects the page, which turns the 30 given above into 25 and clears the mark again.
    ASSERT_TRUE(drive::type(limitField(control), L"25"));
    EXPECT_EQ(changed(control.operator->()), 1);
    CKeyNode taken(L"Method");
    ASSERT_EQ(takeNode(control.operator->(), taken), S_OK);
    EXPECT_EQ(control->methodChanges, 1);
    EXPECT_EQ(changed(control.operator->()), 0) << "after GetMethod";
    // The control's exchange uses no child node, so finding one here would mean the other layout
    // had been written.
    EXPECT_EQ(taken.FindChild(kvo::sdk::lc::kSpecificMethodChild), nullptr);

    CLCPumpTestMethod read;
    read.SetDefault();
    EXPECT_TRUE(read.LoadGradientAndSpecific(&taken));
    EXPECT_EQ(read.specific().m_dMaxPressure, 25.0);
    EXPECT_EQ(rowsOf(read.GetGradient()), kGradient);

    // Naming the replaced method changes nothing, whatever the name.
    EXPECT_EQ(control->OldMethod(nullptr), S_OK);
    CComBSTR name(L"Old pump method");
    EXPECT_EQ(control->OldMethod(name), S_OK);
    EXPECT_EQ(changed(control.operator->()), 0);
}

TEST(LCPumpProperty, ReadItemReadsThePumpEvenPastARefusedPage) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpMethodProtocol* protocol = module.protocol(1, 0);
    ASSERT_NE(protocol, nullptr);
    {
        // An unbound control has no pump to ask, so the click must leave the read count at 0. The
        // block destroys this host before the next one is made.
        PumpControl unbound;
        ASSERT_EQ(giveNode(unbound.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
        click(unbound.window(), 211);
        EXPECT_EQ(protocol->reads.load(), 0);
    }
    PumpControl control;
    ASSERT_EQ(control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveNode(control.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
    // 500 lies outside the page's 0 to 100 range, so collecting the page fails and raises a
    // message box.
    ASSERT_TRUE(drive::type(limitField(control), L"500"));
    {
        // The script has to be in place before the click: the box is modal, and the click does not
        // return until it is answered.
        drive::Script refusal;
        refusal.answer(IDOK);  // the page's message box
        click(control.window(), 211);
        EXPECT_TRUE(refusal.finished());
    }
    EXPECT_EQ(protocol->reads.load(), 1);
    // 33 is the protocol's pumpMaxPressure. It replaces the refused 500, which shows that the read
    // went ahead and refreshed the page.
    EXPECT_EQ(drive::text(limitField(control)), L"33");
    for (int item : {211, 214}) EXPECT_TRUE(drive::isEnabled(control.item(item))) << item;
}

TEST(LCPumpProperty, SendItemSendsOnlyWhatThePagesGiveUp) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpMethodProtocol* protocol = module.protocol(1, 0);
    ASSERT_NE(protocol, nullptr);
    PumpControl control;
    ASSERT_EQ(control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveNode(control.operator->(), controlNode(kGradient, 30.0).get()), S_OK);

    // Unlike reading, sending depends on the page's data. The refused 500 must stop the transfer
    // before the protocol is called, so the write count stays 0.
    ASSERT_TRUE(drive::type(limitField(control), L"500"));
    {
        drive::Script refusal;
        refusal.answer(IDOK);
        click(control.window(), 212);
        EXPECT_TRUE(refusal.finished());
    }
    EXPECT_EQ(protocol->writes.load(), 0);
    for (int item : {211, 214}) EXPECT_TRUE(drive::isEnabled(control.item(item))) << item;

    // A value within range passes the page check, so the same click now makes one write, and the
    // protocol holds the 45 it was sent.
    ASSERT_TRUE(drive::type(limitField(control), L"45"));
    click(control.window(), 212);
    EXPECT_EQ(protocol->writes.load(), 1);
    EXPECT_EQ(protocol->sentMaxPressure, 45.0);
}

TEST(LCPumpProperty, HardwareItemShowsTheBoundDevicesConfigurationOnly) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    {
        // The dialog script belongs to the module's factory and counts for both controls, so 0
        // here and 1 after the bound click show that only the bound control opened the dialog.
        PumpControl unbound;
        click(unbound.window(), 214);
        EXPECT_EQ(module.factory.dialog.shown, 0);
    }
    PumpControl control;
    ASSERT_EQ(control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveNode(control.operator->(), controlNode(kGradient, 30.0).get()), S_OK);
    click(control.window(), 214);
    EXPECT_EQ(module.factory.dialog.shown, 1);
    EXPECT_EQ(module.factory.dialog.title, L"No Communication");
}

}  // namespace
}  // namespace lcpumptest
