// The family-B subdevice object: its interface map (no IVialIdentification),
// each IKvoBase method's checks and results, devices added and deleted,
// configurations, methods and run commands reaching the device model, the
// pending error cookie and the demo switch.
#include <functional>
#include <string>
#include <vector>

#include "familyb_fixture.h"

using comtest::Outcome;
using fbtest::FamilyBObject;

namespace {

// Checks IKvoBase over scripted detector channels from two sides: the result code and reported
// assertion on one, the calls recorded by the script on the other. Refusals stand in tables of
// lambdas that one runner walks, first without a device and then with one. For forwarded calls the
// script's outcome is switched and the result compared. Later tests look up devices and channels
// in the model itself to see what a call left there. Each test gets a fresh module and object, and
// AddDev or SetConfig must make a device before its channels can be reached.
struct FbCase {
    const char* name;
    std::function<HRESULT(IKvoBase*)> call;
    HRESULT expected;
    const wchar_t* report;  // the assertion expression reported, or null for none
};

// Runs the rows in order on one object and compares the result, the new assertion reports and the
// script's calls. Rows that expect S_OK belong here too, as long as they stop before the device
// model.
void runFbCases(const std::vector<FbCase>& cases, IKvoBase* object, kvo::base::AssertCapture& asserts,
                comtest::Script& script) {
    for (const FbCase& c : cases) {
        // Reports pile up over the whole test, so a row is judged by the increase: one more if it
        // names an expression, otherwise none.
        const std::size_t before = asserts.count();
        script.calls.clear();
        EXPECT_EQ(c.call(object), c.expected) << c.name;
        auto reports = asserts.reports();
        if (c.report) {
            // A missing report ends the runner here, so the remaining rows are skipped; going on
            // would read back() of a list that may be empty or end with an older report.
            ASSERT_EQ(reports.size(), before + 1) << c.name;
            EXPECT_EQ(reports.back().expression, c.report) << c.name;
            EXPECT_EQ(reports.back().source, L"COMBase") << c.name;
        } else {
            EXPECT_EQ(reports.size(), before) << c.name;
        }
        EXPECT_TRUE(script.calls.empty()) << c.name << ": a refused call reached the device model";
    }
}

// Key trees cross the interface as BYTE*, and this is the node's own address. GetConfig and
// GetMethod therefore write straight into the caller's node.
BYTE* fbTree(CKeyNode& node) { return reinterpret_cast<BYTE*>(&node); }

TEST_F(FamilyBObject, InterfaceMapHasNoVialIdentification) {
    const IID* offered[] = {&IID_IKvoBase, &IID_IKvoPrint, &IID_IConnectionPointContainer, &IID_IDigIO, &IID_IInfo,
                            &IID_ISequenceExt};
    for (const IID* iid : offered) {
        IUnknown* p = nullptr;
        EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        if (p) p->Release();
    }
    // Starts as a non-null mark that is not dereferenced, so the null below proves that the
    // failing QueryInterface cleared it.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The channels behind this object are detectors, yet it does not offer the detector interface:
    // the map follows the kind, not the scripted model.
    EXPECT_EQ(object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    // The kind's point first, then IErrors.
    const std::vector<IID> iids = fbtest::pointIids(object);
    // Stops the test before the two elements are read if the list has another length.
    ASSERT_EQ(iids.size(), 2u);
    EXPECT_TRUE(IsEqualIID(iids[0], DIID_ILCEvents));
    EXPECT_TRUE(IsEqualIID(iids[1], DIID_IErrors));
    IConnectionPointContainer* container = query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_NE(container, nullptr);
    IConnectionPoint* detectorPoint = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(DIID_IDetectorEvents, &detectorPoint), CONNECT_E_NOCONNECTION);
    container->Release();
}

// The rows of the method table that refuse: missing out-pointers, missing
// devices or channels, codes out of range. Nothing reaches the model.
TEST_F(FamilyBObject, EachMethodRefusesAsItsRowSays) {
    // Out-values the rows hand in; no refused call writes them.
    CKeyNode tree, noComm, settings;
    // The two trees name the same missing device and differ in the COMM child. Without it Init has
    // nothing to apply and returns S_OK; with it the device is needed, and its absence gives
    // E_FAIL.
    noComm.SetValue(L"Device", 3L);
    settings.SetValue(L"Device", 3L);
    settings.AddChild(L"COMM")->SetValue(L"Set", false);
    LONG form = -1, zero = 0, minus2 = -2, longOut = 0;
    ULONG state = 0;
    SHORT flag = 0;
    double length = 0;
    BSTR errors = nullptr, methodErrors = nullptr;
    BYTE* data = fbTree(tree);
    // Device 1 does not exist yet. SetMethod judges the count first: 0 and 3 give E_UNEXPECTED,
    // while -2 passes and fails on the missing channel with E_INVALIDARG. The Start rows mark a
    // limit: 9999 is S_OK even without a device, 10000 needs one.
    std::vector<FbCase> withoutDevice = {
        {"Init null", [&](IKvoBase* o) { return o->Init(nullptr); }, E_INVALIDARG, nullptr},
        {"Init without COMM", [&](IKvoBase* o) { return o->Init(fbTree(noComm)); }, S_OK, nullptr},
        {"Init settings for no device", [&](IKvoBase* o) { return o->Init(fbTree(settings)); }, E_FAIL, nullptr},
        {"GetDemo null", [&](IKvoBase* o) { return o->GetDemo(nullptr); }, E_INVALIDARG, nullptr},
        {"IsAble null", [&](IKvoBase* o) { return o->IsAble(1, nullptr); }, E_INVALIDARG, nullptr},
        {"GetIndivisible null", [&](IKvoBase* o) { return o->GetIndivisible(nullptr); }, E_INVALIDARG, nullptr},
        {"SetInstrument", [&](IKvoBase* o) { return o->SetInstrument(1, 0, 5, nullptr); }, E_INVALIDARG, nullptr},
        {"DelDev", [&](IKvoBase* o) { return o->DelDev(1); }, E_INVALIDARG, nullptr},
        {"GetConfig no device", [&](IKvoBase* o) { return o->GetConfig(1, data, &form); }, E_INVALIDARG, nullptr},
        {"GetChannelName null", [&](IKvoBase* o) { return o->GetChannelName(1, 0, nullptr); }, E_INVALIDARG, nullptr},
        {"SetMethod count 0", [&](IKvoBase* o) { return o->SetMethod(1, 0, nullptr, 0); }, E_UNEXPECTED, nullptr},
        {"SetMethod count 3", [&](IKvoBase* o) { return o->SetMethod(1, 0, nullptr, 3); }, E_UNEXPECTED, nullptr},
        {"SetMethod no channel", [&](IKvoBase* o) { return o->SetMethod(1, 0, nullptr, -2); }, E_INVALIDARG, nullptr},
        {"GetMethod null count", [&](IKvoBase* o) { return o->GetMethod(1, 0, data, nullptr); }, E_UNEXPECTED,
         L"Count"},
        {"GetMethod no channel", [&](IKvoBase* o) { return o->GetMethod(1, 0, data, &form); }, E_UNEXPECTED, nullptr},
        {"SendMethod", [&](IKvoBase* o) { return o->SendMethod(1, 0); }, E_INVALIDARG, nullptr},
        {"LoadMethod", [&](IKvoBase* o) { return o->LoadMethod(1, 0); }, E_INVALIDARG, nullptr},
        {"CheckMethod", [&](IKvoBase* o) { return o->CheckMethod(1, 0, nullptr, &flag); }, E_NOTIMPL, nullptr},
        {"CheckConfig null texts", [&](IKvoBase* o) { return o->CheckConfig(1, 0, nullptr, &flag, 0, nullptr); },
         E_INVALIDARG, L"ErrBuffer"},
        {"Start 9999 no device", [&](IKvoBase* o) { return o->Start(77, 0, 9999); }, S_OK, nullptr},
        {"Start 10000 no device", [&](IKvoBase* o) { return o->Start(77, 0, 10000); }, E_INVALIDARG, nullptr},
        {"ShowMonitor", [&](IKvoBase* o) { return o->ShowMonitor(1, 1); }, E_NOTIMPL, nullptr},
        {"GetLastErrorDesc", [&](IKvoBase* o) { return o->GetLastErrorDesc(1, 0, nullptr); }, E_NOTIMPL, nullptr},
        {"TestConnect", [&](IKvoBase* o) { return o->TestConnect(1, 0); }, E_INVALIDARG, nullptr},
        {"GetMethodLength null", [&](IKvoBase* o) { return o->GetMethodLength(1, 0, nullptr); }, E_INVALIDARG,
         L"Length"},
        {"GetMethodLength no channel", [&](IKvoBase* o) { return o->GetMethodLength(1, 0, &length); }, E_INVALIDARG,
         nullptr},
        {"IsDev null", [&](IKvoBase* o) { return o->get_IsDev(1, nullptr); }, E_INVALIDARG, nullptr},
        {"ChannelCount null", [&](IKvoBase* o) { return o->get_ChannelCount(1, nullptr); }, E_INVALIDARG, L"Value"},
        {"ChannelCount no device", [&](IKvoBase* o) { return o->get_ChannelCount(1, &longOut); }, E_INVALIDARG,
         nullptr},
        {"ChannelState no channel", [&](IKvoBase* o) { return o->get_ChannelState(1, 0, &state); }, E_INVALIDARG,
         nullptr},
        {"IsMonitor no device", [&](IKvoBase* o) { return o->get_IsMonitor(1, &flag); }, E_INVALIDARG, nullptr},
        {"SetCookie", [&](IKvoBase* o) { return o->SetCookie(1, 0, 4); }, E_INVALIDARG, nullptr},
        {"SetRunLengthTime", [&](IKvoBase* o) { return o->SetRunLengthTime(1, 0, 1.0); }, E_INVALIDARG, nullptr},
        {"SetDemo without root", [&](IKvoBase* o) { return o->SetDemo(1, nullptr); }, S_OK, nullptr},
    };
    runFbCases(withoutDevice, object, m_asserts, m_module.script);
    // Starts at -1, so the 0 below is known to come from the object.
    LONG demo = -1;
    ASSERT_EQ(object->GetDemo(&demo), S_OK);
    EXPECT_EQ(demo, 0) << "SetDemo without a root changes nothing";

    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    // Device 1 is present now, so what is left to refuse is the argument itself. Reading refuses
    // count -2 here, although SetMethod let the same count past its check in the table above.
    std::vector<FbCase> withDevice = {
        {"GetConfig count 0", [&](IKvoBase* o) { return o->GetConfig(1, data, &zero); }, E_INVALIDARG, nullptr},
        {"GetConfig null count", [&](IKvoBase* o) { return o->GetConfig(1, data, nullptr); }, E_INVALIDARG, L"Count"},
        {"GetMethod count -2", [&](IKvoBase* o) { return o->GetMethod(1, 0, data, &minus2); }, E_UNEXPECTED,
         nullptr},
        {"GetMethod null count", [&](IKvoBase* o) { return o->GetMethod(1, 0, data, nullptr); }, E_UNEXPECTED,
         L"Count"},
        {"SetMethod count 3 on a channel", [&](IKvoBase* o) { return o->SetMethod(1, 0, nullptr, 3); }, E_UNEXPECTED,
         nullptr},
        {"IsMonitor null", [&](IKvoBase* o) { return o->get_IsMonitor(1, nullptr); }, E_INVALIDARG, nullptr},
        {"ChannelState null", [&](IKvoBase* o) { return o->get_ChannelState(1, 0, nullptr); }, E_INVALIDARG, nullptr},
        {"ChannelState other channel", [&](IKvoBase* o) { return o->get_ChannelState(1, 5, &state); }, E_INVALIDARG,
         nullptr},
        {"CheckMethodEx null value",
         [&](IKvoBase* o) {
             // The null for Value is reported before the check starts, so the error text pointers
             // stay untouched.
             return o->CheckMethodEx(1, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, &errors, nullptr, 0, 0,
                                     0, 0, 0, &methodErrors);
         },
         E_INVALIDARG, L"Value"},
        {"AddDev bad form", [&](IKvoBase* o) { return o->AddDev(1, 0); }, E_INVALIDARG, nullptr},
    };
    runFbCases(withDevice, object, m_asserts, m_module.script);
    EXPECT_EQ(errors, nullptr) << "a refused check hands out no text";
}

// Each forwarded call: the model's true is S_OK, its false the row's code.
TEST_F(FamilyBObject, ModelAnswersBecomeTheRowsResults) {
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    // One forwarded call: op is the name under which the script records it, which can differ from
    // the interface's, as TestConnection does for TestConnect.
    struct Forward {
        const char* op;
        std::function<HRESULT(IKvoBase*)> call;
        // For SendMethod this is S_FALSE, which the SUCCEEDED macro counts as success. A caller
        // has to compare with S_OK to notice the refusal.
        HRESULT onFalse;
    };
    std::vector<Forward> forwards = {
        {"TestConnection", [](IKvoBase* o) { return o->TestConnect(1, 0); }, E_FAIL},
        {"LoadMethod", [](IKvoBase* o) { return o->LoadMethod(1, 0); }, E_FAIL},
        {"SendMethod", [](IKvoBase* o) { return o->SendMethod(1, 0); }, S_FALSE},
    };
    // Yes runs first and No last, and the flag check after the loop depends on that order: the
    // last SendMethod must be the refused one.
    for (Outcome outcome : {Outcome::Yes, Outcome::No}) {
        m_module.script.outcome = outcome;
        for (const Forward& f : forwards) {
            // Cleared for each call, so the comparison below also proves that it reached the model
            // exactly once.
            m_module.script.calls.clear();
            EXPECT_EQ(f.call(object), outcome == Outcome::Yes ? S_OK : f.onFalse) << f.op;
            EXPECT_EQ(m_module.script.calls, std::vector<std::string>{f.op});
        }
    }
    auto* state = dynamic_cast<CState*>(channel(1, 0)->m_pState);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->GetSecondFlag()) << "the refused SendMethod cleared the method-sent flag";

    // A runtime exception and any other end at the border as E_FAIL.
    m_module.script.outcome = Outcome::ThrowOther;
    const std::size_t before = m_asserts.count();
    EXPECT_EQ(object->TestConnect(1, 0), E_FAIL);
    ASSERT_EQ(m_asserts.count(), before + 1);
    // The expression is compared character for character, so a change to the reported text has to
    // be made here too.
    EXPECT_EQ(m_asserts.reports().back().expression, L"(\"Unexpected exception caugth in SDK EPILOGUE.\", false)");
}

TEST_F(FamilyBObject, AddDevAndDelDevMakeAndRemoveTheDevice) {
    ASSERT_EQ(object->AddDev(4, -1), S_OK);
    CDevice* dev = device(4);
    ASSERT_NE(dev, nullptr);
    // A channel without an events pointer has not been bound yet; the second AddDev for the same
    // device binds this one.
    EXPECT_EQ(channel(4, 1)->GetEvents(), nullptr) << "one channel per AddDev";
    EXPECT_EQ(object->AddDev(4, -1), S_OK) << "the second channel of the kind";
    EXPECT_EQ(object->AddDev(4, -1), E_UNEXPECTED) << "the model has no third";
    // Three AddDev calls for device 4 made one device: later calls find it by its number and add
    // to it.
    EXPECT_EQ(m_module.factory.m_nDevicesMade.load(), 1);
    // The device model fires through the object's kind-events view.
    ICOMBaseEvents* kindView = m_pObject->GetEventsView();
    EXPECT_EQ(channel(4, 0)->GetEvents(), kindView);
    // The cast goes through ICOMErrors to pick that interface's own ICOMBaseEvents base. The
    // object has two such views at different addresses, and events sent to the wrong one would not
    // go to the kind's point.
    EXPECT_NE(kindView, static_cast<ICOMBaseEvents*>(static_cast<ICOMErrors*>(m_pObject))) << "not the IErrors view";

    SHORT isDev = -1;
    EXPECT_EQ(object->get_IsDev(4, &isDev), S_OK);
    EXPECT_EQ(isDev, 1);
    LONG count = 0;
    EXPECT_EQ(object->get_ChannelCount(4, &count), S_OK);
    EXPECT_EQ(count, 2);
    ULONG channelState = 0;
    EXPECT_EQ(object->get_ChannelState(4, 1, &channelState), S_OK);
    EXPECT_EQ(channelState, 1u);

    // E_INVALIDARG does not mean that nothing happened: form 0 is refused after device 6 was
    // created, so the next AddDev works on that device.
    EXPECT_EQ(object->AddDev(6, 0), E_INVALIDARG);
    EXPECT_NE(device(6), nullptr) << "a device made before the form was refused stays";
    EXPECT_EQ(object->AddDev(6, -2), S_OK) << "a second AddDev adds the channels";
    EXPECT_FALSE(device(6)->m_bSecondForm) << "the adding flag is put back";
    // One call with -2 binds both channels, where -1 took two calls for device 4.
    EXPECT_NE(channel(6, 1)->GetEvents(), nullptr) << "the second form binds every channel of the kind";

    EXPECT_EQ(object->DelDev(4), S_OK);
    EXPECT_EQ(device(4), nullptr);
    // For a missing device get_IsDev still succeeds and answers 0, whereas get_ChannelCount
    // refuses with E_INVALIDARG.
    EXPECT_EQ(object->get_IsDev(4, &isDev), S_OK);
    EXPECT_EQ(isDev, 0);
}

TEST_F(FamilyBObject, ConfigurationsAndMethodsTravelInKeyTrees) {
    CKeyNode source;
    {
        // The configuration object is gone before SetConfig runs, so what arrives can come from
        // the key tree alone.
        kvo::sdk::test::FakeRWConfig config;
        config.m_nDetectors = 3;
        config.m_strTitle = L"pump bench";
        ASSERT_TRUE(config.Save(&source));
    }
    // No AddDev comes before this: SetConfig makes device 2 itself, with the three channels that
    // m_nDetectors asks for.
    ASSERT_EQ(object->SetConfig(2, fbTree(source), -1), S_OK);
    LONG count = 0;
    ASSERT_EQ(object->get_ChannelCount(2, &count), S_OK);
    EXPECT_EQ(count, 3);
    CKeyNode out;
    LONG form = -1;
    ASSERT_EQ(object->GetConfig(2, fbTree(out), &form), S_OK);
    kvo::sdk::test::FakeRWConfig back;
    // The layouts differ by direction: SetConfig took the configuration at the root of the tree,
    // GetConfig returns it under an RWConfig child. The ASSERT keeps Load from a null node.
    ASSERT_NE(out.FindChild(L"RWConfig"), nullptr);
    ASSERT_TRUE(back.Load(out.FindChild(L"RWConfig")));
    EXPECT_EQ(back.m_strTitle, CString(L"pump bench"));

    CKeyNode method;
    {
        kvo::sdk::test::FakePool pool;
        pool.SetDefault();
        pool.m_Specific.m_dRange = 0.5;
        pool.Save(&method);
    }
    // Count -1 sets the current method of channel 1, and form, still -1, reads the same one back.
    ASSERT_EQ(object->SetMethod(2, 1, fbTree(method), -1), S_OK);
    CKeyNode methodOut;
    ASSERT_EQ(object->GetMethod(2, 1, fbTree(methodOut), &form), S_OK);
    kvo::sdk::test::FakePool pool;
    ASSERT_TRUE(pool.Load(&methodOut));
    EXPECT_EQ(pool.m_Specific.m_dRange, 0.5);
    CKeyNode unreadable;
    EXPECT_EQ(object->SetMethod(2, 1, fbTree(unreadable), 1), E_FAIL) << "the model refuses a method without Range";
}

TEST_F(FamilyBObject, RunCommandsReachTheModel) {
    // Each AddDev binds one channel, so two calls are needed before Start can reach both.
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    EXPECT_EQ(object->Start(1, 0, 9999), S_OK);
    EXPECT_TRUE(m_module.script.startCodes.empty()) << "station codes stay at the border";
    // Channel 0 is named, yet the code is recorded twice, once for each channel: a run code goes
    // to the whole device.
    EXPECT_EQ(object->Start(1, 0, 10008), S_OK);
    EXPECT_EQ(m_module.script.startCodes, (std::vector<long>{10008, 10008})) << "both channels of the device";

    // 12000 lies above the 9999.9 limit in the asserted expression. The assertion reports it and
    // does not stop the call, so the caller still gets S_OK and the value.
    m_module.script.methodLength = 12000.0;
    double length = 0;
    EXPECT_EQ(object->GetMethodLength(1, 0, &length), S_OK);
    EXPECT_EQ(length, 12000.0) << "returned unchanged after the report";
    EXPECT_EQ(m_asserts.reports().back().expression,
              L"*Length == CSubDevice::METHOD_IN_PROCESS || *Length == CSubDevice::METHOD_FINISHED || "
              L"0.0 < *Length && *Length < 9999.9");
    // A negative time breaks the asserted range in the same way: it is reported, then stored in
    // the channel as given.
    EXPECT_EQ(object->SetRunLengthTime(1, 0, -1.0), S_OK);
    EXPECT_EQ(channel(1, 0)->GetRunLengthTime(), -1.0);
    EXPECT_EQ(m_asserts.reports().back().expression,
              L"0.0 <= rlTime && rlTime < 9999.9 || rlTime==1.7976931348623158e+308");
    EXPECT_EQ(object->SetInstrument(1, 1, 42, nullptr), S_OK);
    EXPECT_EQ(channel(1, 1)->GetInstrument(), 42);
    EXPECT_EQ(object->SetCookie(1, 1, 9), S_OK);
    EXPECT_EQ(channel(1, 1)->GetCookie(), 9);
}

// SetErrorCookie before the device exists keeps the cookie for the next
// device this object creates; a second call replaces it.
TEST_F(FamilyBObject, PendingErrorCookieGoesToTheNextDeviceMade) {
    ASSERT_EQ(object->SetErrorCookie(3, 0, 5), S_OK);
    // Channel 99 is accepted because no device 3 exists to check it against. The pending entry
    // changes from cookie 5 to cookie 6.
    ASSERT_EQ(object->SetErrorCookie(3, 99, 6), S_OK);
    ASSERT_EQ(object->AddDev(3, -1), S_OK);
    long cookie = 0;
    // One call yields both halves: the sink as the result and the cookie through the pointer. The
    // sink must be the object's ICOMErrors view.
    ICOMErrors* sink = device(3)->GetErrorSink(&cookie);
    EXPECT_EQ(sink, static_cast<ICOMErrors*>(m_pObject));
    EXPECT_EQ(cookie, 6);

    ASSERT_EQ(object->AddDev(8, -1), S_OK);
    EXPECT_EQ(device(8)->GetErrorSink(&cookie), nullptr) << "the cookie served one device";

    // Device 3 exists now, so the call acts on it at once. Cookie 0 removes the sink instead of
    // registering one with that number.
    ASSERT_EQ(object->SetErrorCookie(3, 0, 0), S_OK);
    EXPECT_EQ(device(3)->GetErrorSink(&cookie), nullptr);
    EXPECT_EQ(cookie, 0);
}

// Records the two demo notices in order, so a test can tell how often the devices were walked and
// in which direction.
class FbCompanion : public IDeviceCompanion {
public:
    void OnDemoOn() override { calls.push_back("on"); }
    void OnDeviceChanged() override {}
    void OnDemoOff() override { calls.push_back("off"); }
    std::vector<std::string> calls;
};

TEST_F(FamilyBObject, DemoSwitchWalksTheDevicesOnlyWhenItTurnsOnOrOff) {
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    ASSERT_EQ(object->AddDev(2, -1), S_OK);
    FbCompanion first, second;
    // The device gets a plain pointer to a local object of this test.
    device(1)->m_pCompanion = &first;
    device(2)->m_pCompanion = &second;
    CComBSTR root(L"/station"), empty(L"");
    LONG demo = -1;
    EXPECT_EQ(object->SetDemo(1, empty), S_OK);
    ASSERT_EQ(object->GetDemo(&demo), S_OK);
    EXPECT_EQ(demo, 0);
    EXPECT_EQ(object->SetDemo(1, root), S_OK);
    // Demo goes from 1 to 2, which is no change between off and on. The value is stored, but the
    // companions get no second "on".
    EXPECT_EQ(object->SetDemo(2, root), S_OK);
    ASSERT_EQ(object->GetDemo(&demo), S_OK);
    EXPECT_EQ(demo, 2) << "stored without another walk";
    // From 2 to 0 the switch turns off, and both devices are walked once more. That completes the
    // expected pair of "on" and "off".
    EXPECT_EQ(object->SetDemo(0, root), S_OK);
    EXPECT_EQ(first.calls, (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"on", "off"}));
    // The devices outlive this function, while the companions end with it. Clearing the pointers
    // keeps the later teardown from calling objects that are gone.
    device(1)->m_pCompanion = nullptr;
    device(2)->m_pCompanion = nullptr;
}

}  // namespace
