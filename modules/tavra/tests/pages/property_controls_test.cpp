// The module's three property controls hosted as the station hosts them:
// their pages as tabs, the configurations bound and unbound, the "HW
// Status" button, the PDA's wide sheet and the audit of a changed method.
#include <functional>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "COMTavra_DetectorProperty.h"
#include "COMTavra_MathDetectorProperty.h"
#include "COMTavra_PDADetectorProperty.h"
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "kvo/sdk/messages.h"
#include "page_fixture.h"
#include "tavra_sockets.h"

using namespace pages_test;

namespace {

// Hosts each property control in a frame, hands it a method and checks its tabs, hardware button,
// status box, rate and audit messages. Methods travel as CKeyNode trees: tree() saves a pool into
// one, give() passes it to SetMethod and take() lets GetMethod fill another. A control is
// activated first, and tests that need an instrument add the device before binding to it with
// put_Device. Tests that edit through the tabs call InterfaceUpdateData(1) before take(), so that
// the method taken holds the edits.
constexpr int kTabs = 2060;
constexpr int kHardwareButton = 214;
constexpr int kStatusBox = 210;

class PropertyControls : public ::testing::Test {
protected:
    // A device with two Detector channels, a MathDetector and the PDA.
    CTavraDevice* addDevice() {
        return module_.addDevice(1, [](CTavraRWConfig& config) {
            // Two Detector channels give a test both the one that speaks for the instrument, index
            // 0, and one that does not, index 1. The math channel and the PDA give the other two
            // controls something to bind to.
            config.m_nChannels = 2;
            config.m_nMathChannels = 1;
            config.m_bEnablePDA = true;
        });
    }
    static std::vector<std::wstring> tabs(HWND control) { return frametest::tabTexts(control, kTabs); }
    // A method of the kind saved as the station keeps it.
    template <class Pool>
    static std::unique_ptr<CKeyNode> tree(const std::function<void(CTavraCommonDetectorMethod&)>& edit = {}) {
        Pool pool(FALSE);
        // A default std::function is empty and would throw if called, so tree() without an
        // argument saves the pool just as constructed.
        if (edit) edit(*pool.GetTavraCommon());
        auto node = std::make_unique<CKeyNode>(L"Method");
        pool.Save(node.get());
        return node;
    }
    // The BYTE pointer carries the address of the node itself, not a serialized copy. Several
    // callers pass the pointer of a temporary tree that is destroyed at the end of the statement,
    // so the control has to be done with it when SetMethod returns.
    static HRESULT give(IBaseProperty* control, CKeyNode* method) {
        return control->SetMethod(reinterpret_cast<BYTE*>(method), -1);
    }
    static HRESULT take(IBaseProperty* control, CKeyNode& method) {
        // GetMethod needs somewhere to put its count. The tests judge the call by its HRESULT and
        // by the node, and drop this number.
        LONG count = -1;
        return control->GetMethod(reinterpret_cast<BYTE*>(&method), &count);
    }

    // Declared before module_, so the sockets are started before the module is built and are still
    // up while it is destroyed.
    tavra_test::SocketsStarted sockets_;
    tavra_test::TavraTestModule module_;
};

}  // namespace

TEST_F(PropertyControls, EachControlShowsItsPagesAsTabs) {
    {
        // The braces end this control's life before the next one is hosted, so no two of them are
        // alive together.
        frametest::Hosted<COMTavra_DetectorProperty> detector;
        ASSERT_EQ(detector.activate(), S_OK);
        ASSERT_EQ(give(detector.control, tree<CTavra_DetectorPoolMethod>().get()), S_OK);
        // Comparing whole vectors checks the order and the number of the tabs too, so an extra or
        // moved page fails here.
        EXPECT_EQ(tabs(detector.window()), (std::vector<std::wstring>{L"Basic Settings", L"Advance Settings",
                                                                      L"I/O Settings", L"Other Settings"}));
    }
    {
        frametest::Hosted<COMTavra_MathDetectorProperty> math;
        ASSERT_EQ(math.activate(), S_OK);
        ASSERT_EQ(give(math.control, tree<CTavra_MathDetectorPoolMethod>().get()), S_OK);
        EXPECT_EQ(tabs(math.window()), std::vector<std::wstring>{L"Math Detector"});
    }
    frametest::Hosted<COMTavra_PDADetectorProperty> pda;
    ASSERT_EQ(pda.activate(), S_OK);
    ASSERT_EQ(give(pda.control, tree<CTavra_PDADetectorPoolMethod>().get()), S_OK);
    EXPECT_EQ(tabs(pda.window()), std::vector<std::wstring>{L"PDA Detector"});
    // The PDA's spectrum table needs a wide sheet.
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(pda.window(), kTabs), &rect);
    EXPECT_GE(rect.right - rect.left, 700);
}

TEST_F(PropertyControls, TheHardwareButtonIsTheDetectorsAndThePDAsAlone) {
    {
        frametest::Hosted<COMTavra_DetectorProperty> detector;
        ASSERT_EQ(detector.activate(), S_OK);
        ASSERT_EQ(give(detector.control, tree<CTavra_DetectorPoolMethod>().get()), S_OK);
        // Read-only is set before the layout runs, so the button's state is checked as laid out
        // for a read-only control.
        detector.control->put_ReadOnly(1);
        detector.control->LayoutControls();
        EXPECT_TRUE(drive::isVisible(::GetDlgItem(detector.window(), kHardwareButton))) << "shown unbound";
        EXPECT_TRUE(detector.control->IsControlEnabled(3)) << "usable read-only";
    }
    frametest::Hosted<COMTavra_MathDetectorProperty> math;
    ASSERT_EQ(math.activate(), S_OK);
    ASSERT_EQ(give(math.control, tree<CTavra_MathDetectorPoolMethod>().get()), S_OK);
    // Both the real window and the control's own answer are asked, so the two cannot drift apart
    // unnoticed.
    EXPECT_FALSE(drive::isVisible(::GetDlgItem(math.window(), kHardwareButton)));
    EXPECT_FALSE(math.control->IsControlVisible(3));
}

TEST_F(PropertyControls, UnboundTheHardwareButtonShowsTheStoredConfiguration) {
    // A method saved by a control bound to an instrument on a serial line.
    CKeyNode method(L"Method");
    // The device has to exist before the block below, where FindDevice(1) and put_Device(1, ...)
    // look it up.
    ASSERT_NE(addDevice(), nullptr);
    {
        // The bound control lives only in this block. The method node alone carries its data on,
        // so what the unbound control shows later has to come from that node.
        frametest::Hosted<COMTavra_DetectorProperty> bound;
        ASSERT_EQ(bound.activate(), S_OK);
        CTavraDevice* device = dynamic_cast<CTavraDevice*>(FindDevice(1));
        ASSERT_NE(device, nullptr);
        // These values are set on the device before the method is taken, so that they are saved
        // with it. Port 3 comes back as the caption COM3, and the serial number is looked for
        // among the dialog's texts.
        device->GetRWConfig()->m_nInterface = CTavraRWConfig::INTERFACE_SERIAL;
        device->GetRWConfig()->m_SerialPipeConfig.m_nPort = 3;
        device->GetROConfig()->SetSerialNumber(L"TV-0042");
        ASSERT_EQ(give(bound.control, tree<CTavra_DetectorPoolMethod>().get()), S_OK);
        ASSERT_EQ(bound.control->put_Device(1, 0, nullptr), S_OK);
        // Taking the method from the bound control writes the instrument's configurations into the
        // tree along with the settings.
        ASSERT_EQ(take(bound.control, method), S_OK);
    }
    frametest::Hosted<COMTavra_DetectorProperty> unbound;
    ASSERT_EQ(unbound.activate(), S_OK);
    ASSERT_EQ(give(unbound.control, &method), S_OK);
    EXPECT_NE(unbound.control->GetSubDeviceRWConfig(), nullptr) << "the stored Detector record";
    ASSERT_NE(unbound.control->GetROConfig(), nullptr);
    EXPECT_EQ(str(unbound.control->GetROConfig()->GetSerialNumber()), L"TV-0042");

    std::vector<std::wstring> seen;
    drive::Script script;
    // The script has to be in place before the click, because the dialog is read and dismissed
    // while the click is being handled. Its caption is stored first, which is why seen[0] is
    // compared with the connection. The cancel is posted, not sent, so this callback returns
    // before the dialog acts on it.
    script.dialog([&](HWND dialog) {
        seen.push_back(drive::text(dialog));
        // Walks the direct children of the dialog from sibling to sibling; windows nested deeper
        // are not visited.
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            seen.push_back(drive::text(child));
        ::PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(drive::click(::GetDlgItem(unbound.window(), kHardwareButton)));
    EXPECT_TRUE(script.finished()) << "the read-only configuration came up";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], L"COM3") << "captioned with the stored connection";
    bool serial = false;
    // One hit in any text is enough, and find() accepts the number inside a longer label.
    for (const auto& text : seen) serial |= text.find(L"TV-0042") != std::wstring::npos;
    EXPECT_TRUE(serial) << "the stored instrument's serial number is shown";
}

TEST_F(PropertyControls, ABoundDetectorAuditsEachChangedSettingOnce) {
    CTavraDevice* device = addDevice();
    ASSERT_NE(device, nullptr);
    frametest::Hosted<COMTavra_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control, tree<CTavra_DetectorPoolMethod>([](CTavraCommonDetectorMethod& c) {
                                     // Fixes the starting values, so the old halves of the audit
                                     // texts, 10 Hz and Turn On, do not depend on the pool's
                                     // defaults.
                                     c.m_ConfigPars.wChannelRate = 10;
                                     c.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
                                 }).get()),
              S_OK);
    // The flag is what lets the audit below happen. The test on channel index 1 covers the
    // opposite case.
    ASSERT_TRUE(host.control->GetSubDeviceFlag()) << "the first Detector speaks for the instrument";
    EXPECT_NE(host.control->GetSubDeviceRWConfig(), nullptr);

    // The user changes the rate on the first page and the D2 lamp on the second.
    HWND rates = drive::findById(host.window(), IDC_TAVRA_SAMPLE_RATE);
    ASSERT_TRUE(drive::choose(rates, L"20 Hz"));
    // The lamp's button is on the second tab, index 1. The rate chosen on the first tab has to
    // survive the switch.
    drive::choose(::GetDlgItem(host.window(), kTabs), 1);
    ASSERT_TRUE(drive::click(drive::findById(host.window(), IDC_TAVRA_D2_OFF)));
    // Moves what the pages show into the control's method; the take() calls below compare that
    // method with the one given.
    ASSERT_EQ(host.control->InterfaceUpdateData(1), S_OK);

    // Capturing starts only now, so messages from binding, loading or editing are not counted.
    kvo::sdk::MessageCapture capture;
    CKeyNode out(L"Method");
    ASSERT_EQ(take(host.control, out), S_OK);
    // The first take() has to make the edited method the new base for comparison. If it did not,
    // both changes would be reported again and audit would hold four texts instead of two.
    ASSERT_EQ(take(host.control, out), S_OK);  // the same method again: no audit
    std::vector<std::wstring> audit;
    for (const auto& message : capture.messages())
        if (message.kind == kvo::sdk::MessageKind::DeviceMessage && message.code == 13) audit.push_back(message.text);
    EXPECT_EQ(audit, (std::vector<std::wstring>{L"Sample rate was changed from 10 to 20 Hz.",
                                                L"Deuterium lamp (D2) was changed from Turn On to Turn Off."}));
}

// The status box names the instrument before the channel's state.
TEST_F(PropertyControls, TheStatusBoxNamesTheInstrument) {
    CTavraDevice* device = addDevice();
    ASSERT_NE(device, nullptr);
    frametest::Hosted<COMTavra_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control, tree<CTavra_DetectorPoolMethod>().get()), S_OK);
    device->GetSubDevice(0, TAVRA_CLSID_DETECTOR)->NotifyStateChanged();
    // Lets updates waiting in the message queue run before the box is read.
    drive::pump();
    const std::wstring status = drive::text(::GetDlgItem(host.window(), kStatusBox));
    // rfind() with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(status.rfind(L"Tavra Status: ", 0), 0u) << status;
    EXPECT_GT(status.size(), std::wstring(L"Tavra Status: ").size()) << "the state follows the caption";
}

TEST_F(PropertyControls, AChannelThatDoesNotSpeakForTheInstrumentIsNotAudited) {
    ASSERT_NE(addDevice(), nullptr);
    frametest::Hosted<COMTavra_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    // The second argument picks the channel by an index from 0, so 1 is the second Detector.
    ASSERT_EQ(host.control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_EQ(give(host.control, tree<CTavra_DetectorPoolMethod>().get()), S_OK);
    ASSERT_FALSE(host.control->GetSubDeviceFlag());
    // A real change is made, so the silence checked below comes from the channel and not from an
    // unchanged method.
    ASSERT_TRUE(drive::choose(drive::findById(host.window(), IDC_TAVRA_SAMPLE_RATE), L"50 Hz"));
    ASSERT_EQ(host.control->InterfaceUpdateData(1), S_OK);
    kvo::sdk::MessageCapture capture;
    CKeyNode out(L"Method");
    ASSERT_EQ(take(host.control, out), S_OK);
    for (const auto& message : capture.messages()) EXPECT_NE(message.kind, kvo::sdk::MessageKind::DeviceMessage);
}

TEST_F(PropertyControls, TheMathAndPDAControlsAuditTheirOwnSettings) {
    ASSERT_NE(addDevice(), nullptr);
    // Takes the method once under a capture of its own and joins the device messages, each closed
    // by a bar. One comparison then checks text, order and number: a second message would add
    // another part after the first bar. The check inside is an EXPECT because an ASSERT returns
    // without a value, which a lambda that returns a string cannot do.
    auto audited = [](IBaseProperty* control) {
        kvo::sdk::MessageCapture capture;
        CKeyNode out(L"Method");
        EXPECT_EQ(take(control, out), S_OK);
        std::wstring texts;
        for (const auto& message : capture.messages())
            if (message.kind == kvo::sdk::MessageKind::DeviceMessage) texts += message.text + L"|";
        return texts;
    };
    {
        frametest::Hosted<COMTavra_MathDetectorProperty> math;
        ASSERT_EQ(math.activate(), S_OK);
        ASSERT_EQ(math.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(give(math.control, tree<CTavra_MathDetectorPoolMethod>().get()), S_OK);
        ASSERT_TRUE(drive::choose(drive::findById(math.window(), IDC_TAVRA_SAMPLE_RATE), L"5 Hz"));
        // The function is changed along with the rate to show that it adds no text to the audit.
        ASSERT_TRUE(drive::choose(drive::findById(math.window(), IDC_TAVRA_MATH_FUNCTION1), L"A+B"));
        ASSERT_EQ(math.control->InterfaceUpdateData(1), S_OK);
        EXPECT_EQ(audited(math.control), L"Sample rate was changed from 10 to 5 Hz.|") << "the rate alone";
    }
    frametest::Hosted<COMTavra_PDADetectorProperty> pda;
    ASSERT_EQ(pda.activate(), S_OK);
    ASSERT_EQ(pda.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(pda.control, tree<CTavra_PDADetectorPoolMethod>().get()), S_OK);
    ASSERT_TRUE(drive::choose(drive::findById(pda.window(), IDC_TAVRA_SAMPLE_RATE), L"2 Hz"));
    ASSERT_EQ(pda.control->InterfaceUpdateData(1), S_OK);
    EXPECT_EQ(audited(pda.control), L"Sample rate was changed from 10 to 2 Hz.|");
}

TEST_F(PropertyControls, TheRateTheStationSetsIsTheRateThePagesShow) {
    frametest::Hosted<COMTavra_DetectorProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(give(host.control, tree<CTavra_DetectorPoolMethod>().get()), S_OK);
    // The list sits on a page inside the sheet, so GetDlgItem, which sees direct children only,
    // would not find it from the control's window.
    HWND rates = drive::findById(host.window(), IDC_TAVRA_SAMPLE_RATE);
    struct Case {
        double set;
        // The rate GetRate gives back after the set. 3.0 has no entry and becomes 2.0, yet SetRate
        // still returns S_OK, so a caller learns the rate in force only by asking.
        double answered;
        const wchar_t* shown;
    } cases[] = {{20.0, 20.0, L"20 Hz"}, {3.0, 2.0, L"2 Hz"}, {100.0, 100.0, L"100 Hz"}};
    for (const Case& c : cases) {
        ASSERT_EQ(host.control->SetRate(c.set), S_OK);
        double rate = 0.0;
        ASSERT_EQ(host.control->GetRate(&rate), S_OK);
        // Exact comparison of doubles is fine here, because these whole numbers have exact binary
        // values.
        EXPECT_EQ(rate, c.answered) << c.set;
        EXPECT_EQ(drive::selectionText(rates), c.shown) << c.set;
    }
}
