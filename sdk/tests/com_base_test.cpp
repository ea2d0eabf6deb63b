// The subdevice object templates over the runtime's device model: argument
// checks, the device model's answers turned into HRESULTs, exceptions at
// the border, device attachment, configuration and method round trips,
// run codes, data, events with the cookie rule, and the interface map.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DetectorState.h"
#include "com_fixture.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "recording_sinks.h"

using comtest::COMTest_Detector;
using comtest::COMTest_PDADetector;
using comtest::Outcome;

namespace {

// Creates the object and returns the requested interface. A new CComObject starts with no
// references, so the one QueryInterface adds is the caller's, and a single Release destroys the
// object. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
template <class Object, class Itf>
Itf* makeObject() {
    CComObject<Object>* object = nullptr;
    EXPECT_EQ(CComObject<Object>::CreateInstance(&object), S_OK);
    Itf* itf = nullptr;
    EXPECT_EQ(object->QueryInterface(kvo::com::uuid_of<Itf>(), reinterpret_cast<void**>(&itf)), S_OK);
    return itf;
}

// Gives each test a detector object and a PDA object that work on the same module and thus on the
// same devices. The fixture owns one reference to each; a test that releases one itself has to set
// the pointer to null, or TearDown would release it again.
class SubdeviceObject : public ::testing::Test {
protected:
    void SetUp() override {
        // The message box log outlives a single test, so it is emptied here for the tests that
        // compare its size.
        kvo::user::clearMessageBoxLog();
        m_detector = makeObject<COMTest_Detector, IDetector>();
        m_pda = makeObject<COMTest_PDADetector, IPDA>();
    }
    void TearDown() override {
        if (m_detector) m_detector->Release();
        if (m_pda) m_pda->Release();
    }
    // The list of devices belongs to the module, so the lookup has to run under the module's
    // state, as the objects' own entries do. Gives null for a number without a device.
    CDevice* device(long devNo) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return FindDevice(devNo);
    }
    // Channel numbers count from 0 within one kind, so the class ID is part of the address. The
    // result is null for a missing device, a missing channel or a subdevice of another class.
    comtest::ScriptDetector* detectorAt(long devNo, long channel) {
        CDevice* d = device(devNo);
        return d ? dynamic_cast<comtest::ScriptDetector*>(d->GetSubDevice(channel, comtest::CLSID_FakeDetector))
                 : nullptr;
    }
    // Device 1 with both kinds attached, every channel bound.
    void attach(long devNo = 1) {
        // Form -2 binds all channels of the object's kind in one call, form -1 just the next
        // unbound one. The device has two detector channels but a single PDA channel, so -1 is
        // enough for the second call.
        ASSERT_EQ(m_detector->AddDev(devNo, -2), S_OK);
        ASSERT_EQ(m_pda->AddDev(devNo, -1), S_OK);
    }

    comtest::ComModule m_module;
    kvo::base::AssertCapture m_asserts;
    IDetector* m_detector = nullptr;
    IPDA* m_pda = nullptr;
};

// One call with the result it must give and the assertion report it must cause. A null report is
// an expectation too: the call has to stay silent.
struct Case {
    const char* name;
    std::function<HRESULT(IDetector*)> call;
    HRESULT expected;
    const wchar_t* report;  // expected assertion expression, or null for none
};

// Runs the cases against one object. The capture collects reports over the whole test, so each
// case is measured against the count taken just before it, and a report too many fails like a
// missing one.
void runCases(const std::vector<Case>& cases, IDetector* object, kvo::base::AssertCapture& asserts) {
    for (const Case& c : cases) {
        const std::size_t before = asserts.count();
        EXPECT_EQ(c.call(object), c.expected) << c.name;
        auto reports = asserts.reports();
        if (c.report) {
            // ASSERT, because the next line takes the last report and must not do so on an empty
            // list. It ends this helper, not the test that called it.
            ASSERT_EQ(reports.size(), before + 1) << c.name;
            EXPECT_EQ(reports.back().expression, c.report) << c.name;
        } else {
            EXPECT_EQ(reports.size(), before) << c.name;
        }
    }
}

// Missing out-pointers and missing devices or channels, before and after a
// device exists: nothing is written, nothing reaches the device model.
TEST_F(SubdeviceObject, ArgumentChecksAnswerInvalidArgWithTheirReports) {
    // Reports carry the checked expression as text, so this has to match the wording in the object
    // templates to the letter, parameter names included.
    const wchar_t* lookup = L"dynamic_cast<CPBDetectorSubDevice *>(GetSubDevice(DevNo, Channel))";
    // The answers are not uniform. GetMethod without a channel and SetMethod with a count of 3
    // give E_UNEXPECTED, Start with 9999 succeeds although there is no device, and four entries
    // answer E_NOTIMPL. The GetEventsSize case returns E_FAIL when its out value was touched, so a
    // stray write shows up as a wrong result.
    std::vector<Case> noDevice = {
        {"GetDemo", [](IDetector* o) { return o->GetDemo(nullptr); }, E_INVALIDARG, nullptr},
        {"IsAble", [](IDetector* o) { return o->IsAble(1, nullptr); }, E_INVALIDARG, nullptr},
        {"GetIndivisible", [](IDetector* o) { return o->GetIndivisible(nullptr); }, E_INVALIDARG, nullptr},
        {"Init", [](IDetector* o) { return o->Init(nullptr); }, E_INVALIDARG, nullptr},
        {"IsDev", [](IDetector* o) { return o->get_IsDev(1, nullptr); }, E_INVALIDARG, nullptr},
        {"ChannelCount null", [](IDetector* o) { return o->get_ChannelCount(1, nullptr); }, E_INVALIDARG, L"Value"},
        {"ChannelCount no device", [](IDetector* o) { LONG v = 7; return o->get_ChannelCount(1, &v); }, E_INVALIDARG, nullptr},
        {"DelDev", [](IDetector* o) { return o->DelDev(1); }, E_INVALIDARG, nullptr},
        {"IsMonitor", [](IDetector* o) { SHORT v = 0; return o->get_IsMonitor(1, &v); }, E_INVALIDARG, nullptr},
        {"ChannelState", [](IDetector* o) { ULONG v = 9; return o->get_ChannelState(1, 0, &v); }, E_INVALIDARG, nullptr},
        {"SetCookie", [](IDetector* o) { return o->SetCookie(1, 0, 3); }, E_INVALIDARG, nullptr},
        {"TestConnect", [](IDetector* o) { return o->TestConnect(1, 0); }, E_INVALIDARG, nullptr},
        {"SetInstrument", [](IDetector* o) { return o->SetInstrument(1, 0, 1, nullptr); }, E_INVALIDARG, nullptr},
        {"GetConfig", [](IDetector* o) { CKeyNode n; LONG c = -1; return o->GetConfig(1, reinterpret_cast<BYTE*>(&n), &c); }, E_INVALIDARG, nullptr},
        {"GetMethod no channel", [](IDetector* o) { CKeyNode n; LONG c = -1; return o->GetMethod(1, 0, reinterpret_cast<BYTE*>(&n), &c); }, E_UNEXPECTED, nullptr},
        {"SetMethod bad count", [](IDetector* o) { return o->SetMethod(1, 0, nullptr, 3); }, E_UNEXPECTED, nullptr},
        {"SetMethod no channel", [](IDetector* o) { return o->SetMethod(1, 0, nullptr, -2); }, E_INVALIDARG, nullptr},
        {"SendMethod", [](IDetector* o) { return o->SendMethod(1, 0); }, E_INVALIDARG, nullptr},
        {"LoadMethod", [](IDetector* o) { return o->LoadMethod(1, 0); }, E_INVALIDARG, nullptr},
        {"GetMethodLength null", [](IDetector* o) { return o->GetMethodLength(1, 0, nullptr); }, E_INVALIDARG, L"Length"},
        {"SetRunLengthTime", [](IDetector* o) { return o->SetRunLengthTime(1, 0, 1.0); }, E_INVALIDARG, nullptr},
        {"Start below range", [](IDetector* o) { return o->Start(1, 0, 9999); }, S_OK, nullptr},
        {"Start no channel", [](IDetector* o) { return o->Start(1, 0, 10008); }, E_INVALIDARG, nullptr},
        {"GetChannelName", [](IDetector* o) { return o->GetChannelName(1, 0, nullptr); }, E_INVALIDARG, nullptr},
        {"CheckConfig", [](IDetector* o) { SHORT v = 0; return o->CheckConfig(1, 0, nullptr, &v, 0, nullptr); }, E_INVALIDARG, L"ErrBuffer"},
        {"GetRange null", [](IDetector* o) { return o->GetRange(1, 0, nullptr); }, E_INVALIDARG, L"Value"},
        {"GetRate null", [](IDetector* o) { return o->GetRate(1, 0, nullptr); }, E_INVALIDARG, L"Value"},
        {"GetBipolar null", [](IDetector* o) { return o->GetBipolar(1, 0, nullptr); }, E_INVALIDARG, L"Value"},
        {"GetType null", [](IDetector* o) { return o->GetType(1, 0, nullptr); }, E_INVALIDARG, nullptr},
        {"GetData null count", [](IDetector* o) { double d[2]; return o->GetData(1, 0, d, nullptr); }, E_INVALIDARG, L"Count"},
        {"GetRange no channel", [](IDetector* o) { double v = 0; return o->GetRange(1, 0, &v); }, E_INVALIDARG, lookup},
        {"SetRange no channel", [](IDetector* o) { return o->SetRange(1, 0, 1.0); }, E_INVALIDARG, lookup},
        {"ApplyMethod no channel", [](IDetector* o) { return o->ApplyMethod(1, 0); }, E_INVALIDARG, lookup},
        {"GetBaseUnitY null", [](IDetector* o) { BSTR a = nullptr; SHORT s = 0; double c = 0; return o->GetBaseUnitY(1, 0, nullptr, &a, &s, &c); }, E_INVALIDARG, L"Unit"},
        {"ShowMonitor", [](IDetector* o) { return o->ShowMonitor(1, 1); }, E_NOTIMPL, nullptr},
        {"CheckMethod", [](IDetector* o) { return o->CheckMethod(1, 0, nullptr, nullptr); }, E_NOTIMPL, nullptr},
        {"ReleaseStop", [](IDetector* o) { return o->ReleaseStop(1, 0); }, E_NOTIMPL, nullptr},
        {"GetEventsSize", [](IDetector* o) { LONG e = 5; HRESULT hr = o->GetEventsSize(1, 0, &e); return e == 5 ? hr : E_FAIL; }, E_NOTIMPL, nullptr},
    };
    runCases(noDevice, m_detector, m_asserts);
    // An argument check must not create a device as a side effect; the factory's counter would
    // show it.
    EXPECT_EQ(m_module.factory.m_nDevicesMade.load(), 0) << "no check made a device";

    // GetIndivisible asks a temporary device and deletes it.
    LONG indivisible = 0;
    EXPECT_EQ(m_detector->GetIndivisible(&indivisible), S_OK);
    EXPECT_NE(indivisible, 0);
    EXPECT_EQ(m_module.factory.m_nDevicesMade.load(), 1);
    EXPECT_EQ(m_module.factory.m_nDevicesDestroyed.load(), 1);
    SHORT isDev = 1;
    EXPECT_EQ(m_detector->get_IsDev(0, &isDev), S_OK);
    EXPECT_EQ(isDev, 0) << "the temporary device was never registered";

    // A device with channels 0 and 1: channel 2 and the other kind's
    // channel are missing channels too.
    attach();
    // Two detector channels make 2 the first missing number. Two cases do name something that
    // exists and fail on the count alone: with 0 in place of -1, GetMethod answers E_UNEXPECTED
    // but GetConfig answers E_INVALIDARG.
    std::vector<Case> missingChannel = {
        {"ChannelState", [](IDetector* o) { ULONG v = 9; HRESULT hr = o->get_ChannelState(1, 2, &v); return v == 9 ? hr : E_FAIL; }, E_INVALIDARG, nullptr},
        {"TestConnect", [](IDetector* o) { return o->TestConnect(1, 2); }, E_INVALIDARG, nullptr},
        {"GetMethod", [](IDetector* o) { CKeyNode n; LONG c = -1; return o->GetMethod(1, 2, reinterpret_cast<BYTE*>(&n), &c); }, E_UNEXPECTED, nullptr},
        {"GetMethod count", [](IDetector* o) { CKeyNode n; LONG c = 0; return o->GetMethod(1, 0, reinterpret_cast<BYTE*>(&n), &c); }, E_UNEXPECTED, nullptr},
        {"GetConfig count", [](IDetector* o) { CKeyNode n; LONG c = 0; return o->GetConfig(1, reinterpret_cast<BYTE*>(&n), &c); }, E_INVALIDARG, nullptr},
        {"GetConfig null", [](IDetector* o) { return o->GetConfig(1, nullptr, nullptr); }, E_INVALIDARG, L"Count"},
        {"GetRange", [](IDetector* o) { double v = 0; return o->GetRange(1, 2, &v); }, E_INVALIDARG, lookup},
        {"GetData", [](IDetector* o) { double d[2]; LONG c = 2; return o->GetData(1, 2, d, &c); }, E_INVALIDARG, lookup},
    };
    runCases(missingChannel, m_detector, m_asserts);
    // The script records what arrives at the fake subdevices. Attaching leaves no entry, so the
    // list is still empty unless one of the cases got through.
    EXPECT_TRUE(m_module.script.calls.empty()) << "no failed check reached the device model";
}

// Each forwarded operation maps the device model's true to S_OK and its
// false to the Part's failure code.
TEST_F(SubdeviceObject, DeviceModelAnswersBecomeResults) {
    attach();
    // One forwarded entry: the name the script records, the call, and the result for a false
    // answer. SendMethod is the odd one out, since a refusal there is S_FALSE, which still counts
    // as success for the SUCCEEDED macro.
    struct Forward {
        const char* op;
        std::function<HRESULT(IDetector*)> call;
        HRESULT onFalse;
    };
    std::vector<Forward> forwards = {
        {"ApplyMethod", [](IDetector* o) { return o->ApplyMethod(1, 1); }, E_FAIL},
        {"GetRange", [](IDetector* o) { double v = 0; return o->GetRange(1, 1, &v); }, E_FAIL},
        {"SetRange", [](IDetector* o) { return o->SetRange(1, 1, 5.0); }, E_FAIL},
        {"GetRate", [](IDetector* o) { double v = 0; return o->GetRate(1, 1, &v); }, E_FAIL},
        {"SetRate", [](IDetector* o) { return o->SetRate(1, 1, 5.0); }, E_FAIL},
        {"GetBipolar", [](IDetector* o) { SHORT v = 0; return o->GetBipolar(1, 1, &v); }, E_FAIL},
        {"SetBipolar", [](IDetector* o) { return o->SetBipolar(1, 1, 1); }, E_FAIL},
        {"TestConnection", [](IDetector* o) { return o->TestConnect(1, 1); }, E_FAIL},
        {"LoadMethod", [](IDetector* o) { return o->LoadMethod(1, 1); }, E_FAIL},
        {"SendMethod", [](IDetector* o) { return o->SendMethod(1, 1); }, S_FALSE},
    };
    for (Outcome outcome : {Outcome::Yes, Outcome::No}) {
        m_module.script.outcome = outcome;
        for (const Forward& f : forwards) {
            // Emptied before each call so that the comparison proves exactly one call of the
            // expected name, with no extra calls before or after it.
            m_module.script.calls.clear();
            EXPECT_EQ(f.call(m_detector), outcome == Outcome::Yes ? S_OK : f.onFalse) << f.op;
            EXPECT_EQ(m_module.script.calls, std::vector<std::string>{f.op});
        }
    }
    // A false answer from the device model is an ordinary outcome and causes no assertion report.
    EXPECT_EQ(m_asserts.count(), 0u);

    // Out-values come from the subdevice; GetType stores its type.
    m_module.script.outcome = Outcome::Yes;
    double range = 0;
    // Written and read back through the object, so the value has to pass the subdevice in both
    // directions.
    ASSERT_EQ(m_detector->SetRange(1, 1, 7.5), S_OK);
    ASSERT_EQ(m_detector->GetRange(1, 1, &range), S_OK);
    EXPECT_EQ(range, 7.5);
    BYTE type = 0;
    EXPECT_EQ(m_detector->GetType(1, 1, &type), S_OK);
    EXPECT_EQ(type, 1);
}

TEST_F(SubdeviceObject, SendMethodSetsAndClearsTheMethodSentFlag) {
    attach();
    auto* state = dynamic_cast<CState*>(detectorAt(1, 0)->m_pState);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(m_detector->SendMethod(1, 0), S_OK);
    // GetSecondFlag reads the same bit that SetMethodSent writes, so this shows what SendMethod
    // left in the channel's state.
    EXPECT_TRUE(state->GetSecondFlag());
    m_module.script.outcome = Outcome::No;
    EXPECT_EQ(m_detector->SendMethod(1, 0), S_FALSE);
    EXPECT_FALSE(state->GetSecondFlag()) << "a refused method clears the flag an accepted one set";
}

// An exception out of the device model ends in E_FAIL: a runtime exception
// is recorded and shown, anything else is reported with the layer's source.
TEST_F(SubdeviceObject, ExceptionsEndInFailWithTheLayersReport) {
    attach();
    kvo::user::drive::Script answers;
    // The runtime exception opens a message box; the prepared answer takes the place of a user
    // pressing OK.
    answers.answer(IDOK);
    kvo::sdk::MessageCapture log;
    m_module.script.outcome = Outcome::ThrowRuntime;
    EXPECT_EQ(m_detector->TestConnect(1, 0), E_FAIL);
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    // The exception leaves two traces, a logged message with its code and a message box with its
    // text, but no assertion report.
    EXPECT_EQ(messages[0].code, 4040);
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_NE(kvo::user::messageBoxLog()[0].text.find(L"The lamp did not ignite."), std::wstring::npos);
    EXPECT_EQ(m_asserts.count(), 0u);

    m_module.script.outcome = Outcome::ThrowOther;
    // Compared letter for letter, unusual spelling included, so it has to stay identical to the
    // text the layers report.
    const std::wstring unexpected = L"(\"Unexpected exception caugth in SDK EPILOGUE.\", false)";
    struct Thrower {
        std::function<HRESULT()> call;
        const wchar_t* source;
    };
    // Calls from three layers of the object templates. The source in the report names the layer
    // whose handler caught the exception, so a call that moves to another layer changes its
    // expected source here.
    std::vector<Thrower> throwers = {
        {[&] { return m_detector->TestConnect(1, 0); }, L"COMBase"},
        {[&] { return m_detector->LoadMethod(1, 0); }, L"COMBase"},
        {[&] { return m_detector->SetRange(1, 0, 1.0); }, L"COMPBDetector"},
        {[&] { double v = 0; return m_detector->GetRate(1, 0, &v); }, L"COMPBDetector"},
        {[&] { LONG s = 0, e = 0; double st = 0; return m_pda->GetSpectrumRange(1, 0, &s, &e, &st); }, L"COMPBPDADetector"},
    };
    for (const Thrower& t : throwers) {
        const std::size_t before = m_asserts.count();
        EXPECT_EQ(t.call(), E_FAIL);
        auto reports = m_asserts.reports();
        ASSERT_EQ(reports.size(), before + 1);
        EXPECT_EQ(reports.back().source, t.source);
        EXPECT_EQ(reports.back().expression, unexpected);
    }
    EXPECT_EQ(kvo::user::messageBoxLog().size(), 1u) << "only the runtime exception was shown";
}

// AddDev makes the device through the factory once, binds the object's
// events to its kind's channels and keeps the adding flag as it was.
TEST_F(SubdeviceObject, AddDevCreatesThroughTheFactoryAndBindsEachKind) {
    // There is no device 4 yet, and the call still succeeds: the object keeps the cookie and hands
    // it over when AddDev makes the device. SetCookie, in contrast, needs the channel to exist.
    ASSERT_EQ(m_detector->SetErrorCookie(4, 0, 7), S_OK);
    ASSERT_EQ(m_detector->AddDev(4, -1), S_OK);
    CDevice* dev = device(4);
    ASSERT_NE(dev, nullptr);
    long cookie = 0;
    EXPECT_NE(dev->GetErrorSink(&cookie), nullptr) << "the pending error cookie went to the new device";
    EXPECT_EQ(cookie, 7);
    EXPECT_EQ(m_detector->AddDev(4, -1), S_OK) << "the second channel of the kind";
    // The two calls before this one took detector channels 0 and 1, one each, so a third finds
    // nothing left to bind.
    EXPECT_EQ(m_detector->AddDev(4, -1), E_UNEXPECTED) << "no channel of the kind left";
    // The PDA channel is still unbound, because binding looks at the channels of the object's own
    // kind alone.
    EXPECT_EQ(m_pda->AddDev(4, -2), S_OK);
    EXPECT_FALSE(dev->m_bSecondForm);
    EXPECT_EQ(m_module.factory.m_nDevicesMade.load(), 1) << "one device serves both objects";
    EXPECT_NE(dev->GetSubDevice(0, comtest::CLSID_FakeDetector)->GetEvents(), nullptr);
    EXPECT_NE(dev->GetSubDevice(0, comtest::CLSID_FakePDA)->GetEvents(), nullptr);
    // Channel 0 exists once in each kind. The two are separate subdevices, and each holds the
    // event view of the object that bound it.
    EXPECT_NE(dev->GetSubDevice(0, comtest::CLSID_FakePDA)->GetEvents(),
              dev->GetSubDevice(0, comtest::CLSID_FakeDetector)->GetEvents());

    // Starts at a value that is neither answer, so the check below proves that the call wrote it.
    SHORT isDev = -5;
    EXPECT_EQ(m_detector->get_IsDev(4, &isDev), S_OK);
    EXPECT_EQ(isDev, 1);
    EXPECT_EQ(m_detector->get_IsDev(5, &isDev), S_OK);
    EXPECT_EQ(isDev, 0);
    LONG count = 0;
    EXPECT_EQ(m_detector->get_ChannelCount(4, &count), S_OK);
    EXPECT_EQ(count, 2);
    // The same device gives another count here, since each object counts the channels of its own
    // kind.
    EXPECT_EQ(m_pda->get_ChannelCount(4, &count), S_OK);
    EXPECT_EQ(count, 1);
    ULONG state = 0;
    EXPECT_EQ(m_pda->get_ChannelState(4, 0, &state), S_OK);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(m_pda->get_ChannelState(4, 1, &state), E_INVALIDARG);

    // A bad form leaves the device it made; a factory without a device is
    // reported.
    EXPECT_EQ(m_detector->AddDev(6, 0), E_INVALIDARG);
    EXPECT_NE(device(6), nullptr);
    m_module.script.noDevice = true;
    EXPECT_EQ(m_detector->AddDev(8, -1), E_FAIL);
    auto reports = m_asserts.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().expression, L"pDev");
    // The line number is part of the expected report, not just the expression.
    EXPECT_EQ(reports.back().line, 457);

    EXPECT_EQ(m_detector->DelDev(4), S_OK);
    EXPECT_EQ(device(4), nullptr);
}

// The byte pointers in these calls carry the address of a CKeyNode, not serialized bytes, and the
// last argument is a form code such as -1 or -2, not a length.
TEST_F(SubdeviceObject, ConfigurationRoundTripsThroughKeyTrees) {
    CKeyNode source;
    {
        kvo::sdk::test::FakeRWConfig config;
        config.m_nDetectors = 3;
        config.m_strTitle = L"bench 3";
        ASSERT_TRUE(config.Save(&source));
    }
    // There was no AddDev for device 2: SetConfig makes the device itself and then configures it.
    // The three detector channels counted below come from the record's m_nDetectors.
    ASSERT_EQ(m_detector->SetConfig(2, reinterpret_cast<BYTE*>(&source), -2), S_OK);
    EXPECT_FALSE(device(2)->m_bSecondForm);
    LONG count = 0;
    ASSERT_EQ(m_detector->get_ChannelCount(2, &count), S_OK);
    EXPECT_EQ(count, 3);

    CKeyNode out;
    LONG form = -1;
    ASSERT_EQ(m_detector->GetConfig(2, reinterpret_cast<BYTE*>(&out), &form), S_OK);
    EXPECT_EQ(form, -1);
    // The shapes differ: SetConfig takes the record at the root of the tree, while GetConfig
    // stores it in a child node named RWConfig, so the output cannot be handed back to SetConfig
    // as it is.
    CKeyNode* rw = out.FindChild(L"RWConfig");
    ASSERT_NE(rw, nullptr);
    kvo::sdk::test::FakeRWConfig back;
    ASSERT_TRUE(back.Load(rw));
    EXPECT_EQ(back.m_nDetectors, 3);
    EXPECT_EQ(back.m_strTitle, CString(L"bench 3"));

    // A tree the module cannot load, and a form it does not know.
    CKeyNode broken;
    // Title alone is not enough: the record's Load needs the counts, and its refusal becomes
    // E_UNEXPECTED.
    broken.SetValue(L"Title", L"no counts");
    EXPECT_EQ(m_detector->SetConfig(2, reinterpret_cast<BYTE*>(&broken), -1), E_UNEXPECTED);
    // The tree is the good one from above, so form 0 alone causes the refusal.
    EXPECT_EQ(m_detector->SetConfig(3, reinterpret_cast<BYTE*>(&source), 0), E_INVALIDARG);
    EXPECT_NE(device(3), nullptr) << "the device SetConfig made stays";
}

TEST_F(SubdeviceObject, MethodRoundTripsThroughKeyTrees) {
    attach();
    CKeyNode tree;
    {
        kvo::sdk::test::FakePool pool;
        pool.SetDefault();
        // The value marks the method sent to channel 1. It has to differ from the range channel 0
        // starts with, or the last check of this test could not tell the two apart.
        pool.m_Specific.m_dRange = 0.25;
        pool.Save(&tree);
    }
    ASSERT_EQ(m_detector->SetMethod(1, 1, reinterpret_cast<BYTE*>(&tree), -1), S_OK);
    CKeyNode out;
    LONG form = -1;
    ASSERT_EQ(m_detector->GetMethod(1, 1, reinterpret_cast<BYTE*>(&out), &form), S_OK);
    kvo::sdk::test::FakePool back;
    ASSERT_TRUE(back.Load(&out));
    EXPECT_EQ(back.m_Specific.m_dRange, 0.25);
    // Channel 0 kept its own method.
    CKeyNode other;
    ASSERT_EQ(m_detector->GetMethod(1, 0, reinterpret_cast<BYTE*>(&other), &form), S_OK);
    kvo::sdk::test::FakePool first;
    ASSERT_TRUE(first.Load(&other));
    EXPECT_NE(first.m_Specific.m_dRange, 0.25);
}

// Codes below the run-control range stay here; the others reach every
// channel of the indivisible device unchanged.
TEST_F(SubdeviceObject, StartCodesAreRoutedToTheDevice) {
    attach();
    EXPECT_EQ(m_detector->Start(1, 0, 9999), S_OK);
    EXPECT_TRUE(m_module.script.startCodes.empty());
    // The call names channel 1 alone, but the script records the code once for each detector
    // channel, because an indivisible device starts as a whole.
    EXPECT_EQ(m_detector->Start(1, 1, 10008), S_OK);
    EXPECT_EQ(m_module.script.startCodes, (std::vector<long>{10008, 10008})) << "both detector channels";
}

TEST_F(SubdeviceObject, MethodLengthAndRunLengthReportOutOfRangeValues) {
    attach();
    struct Length {
        double value;
        bool reported;
    };
    // Values are reported but not corrected: 12000 and NaN reach the caller unchanged with S_OK
    // and one report each, while -1 and 0 pass in silence.
    for (Length l : {Length{-1.0, false}, Length{0.0, false}, Length{5.5, false}, Length{12000.0, true},
                     Length{std::nan(""), true}}) {
        m_module.script.methodLength = l.value;
        const std::size_t before = m_asserts.count();
        double out = 3.0;
        EXPECT_EQ(m_detector->GetMethodLength(1, 0, &out), S_OK);
        // NaN is unequal to itself, so that row needs the second half of the condition.
        EXPECT_TRUE(out == l.value || (std::isnan(out) && std::isnan(l.value)));
        EXPECT_EQ(m_asserts.count(), before + (l.reported ? 1 : 0)) << l.value;
    }
    // The setter draws its limits differently from the getter: -1 is reported here, and the
    // largest double is accepted without a report. The list has to be kept apart from the one
    // above for that reason.
    for (Length l : {Length{0.0, false}, Length{1.7976931348623158e+308, false}, Length{9999.9, true},
                     Length{-1.0, true}}) {
        const std::size_t before = m_asserts.count();
        EXPECT_EQ(m_detector->SetRunLengthTime(1, 0, l.value), S_OK);
        EXPECT_EQ(detectorAt(1, 0)->GetRunLengthTime(), l.value) << "passed on also after the report";
        EXPECT_EQ(m_asserts.count(), before + (l.reported ? 1 : 0)) << l.value;
    }
}

TEST_F(SubdeviceObject, GetDataDeliversWhatTheChannelWrote) {
    attach();
    comtest::ScriptDetector* sub = detectorAt(1, 1);
    ASSERT_NE(sub, nullptr);
    const double written[] = {0.5, 1.5, -2.25};
    // Three separate writes of one value are delivered together by a single GetData.
    for (double v : written) ASSERT_TRUE(sub->WriteData(1, &v));
    double data[8] = {};
    // Goes in as the room in the buffer and comes back as the number of values delivered, hence
    // the new 8 before the second read.
    LONG count = 8;
    ASSERT_EQ(m_detector->GetData(1, 1, data, &count), S_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<double>(data, data + 3), std::vector<double>(written, written + 3));
    count = 8;
    ASSERT_EQ(m_detector->GetData(1, 1, data, &count), S_OK);
    // An empty channel is no error: the result is S_OK with a count of 0.
    EXPECT_EQ(count, 0) << "read once";
}

TEST_F(SubdeviceObject, SpectralOperations) {
    attach();
    LONG start = 0, end = 0;
    double step = 0;
    // A single missing pointer is enough to refuse the call, and the report names that pointer.
    EXPECT_EQ(m_pda->GetSpectrumRange(1, 0, nullptr, &end, &step), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"Start");
    ASSERT_EQ(m_pda->GetSpectrumRange(1, 0, &start, &end, &step), S_OK);
    EXPECT_EQ(start, 190);
    EXPECT_EQ(end, 640);
    EXPECT_EQ(step, 1.0);

    BSTR unit = nullptr, axis = nullptr;
    SHORT scalable = 0;
    double coefficient = 0;
    ASSERT_EQ(m_pda->GetBaseUnitZ(1, 0, &unit, &axis, &scalable, &coefficient), S_OK);
    EXPECT_STREQ(unit, L"m");
    EXPECT_STREQ(axis, L"Wavelength");
    EXPECT_EQ(scalable, 1);
    EXPECT_EQ(coefficient, 0.001);
    // Strings handed out as BSTR belong to the caller and are freed with SysFreeString.
    SysFreeString(unit);
    SysFreeString(axis);

    auto* pdaSub = dynamic_cast<CPBPDADetectorSubDevice*>(device(1)->GetSubDevice(0, comtest::CLSID_FakePDA));
    ASSERT_NE(pdaSub, nullptr);
    const double scan[] = {0.1, 0.2, 0.3, 0.4};
    // One WriteData call makes one whole spectrum. It can be read at once, without a second one
    // having to follow and close it.
    ASSERT_TRUE(pdaSub->WriteData(4, scan));
    double data[16] = {};
    LONG count = 16;
    ASSERT_EQ(m_pda->GetSpectrumData(1, 0, data, &count), S_OK);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(data[3], 0.4);
}

// The device fires through the object's views; the points choose the
// sinks by the cookie rule.
TEST_F(SubdeviceObject, DeviceEventsReachConnectedSinksByCookie) {
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_detector->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* kind = nullptr;
    IConnectionPoint* errors = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IDetectorEvents, &kind), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID_IErrors, &errors), S_OK);
    sdktest::DetectorSink a, b;
    sdktest::ErrorsSink e;
    DWORD ca = 0, cb = 0, ce = 0;
    ASSERT_EQ(kind->Advise(&a, &ca), S_OK);
    ASSERT_EQ(kind->Advise(&b, &cb), S_OK);
    ASSERT_EQ(errors->Advise(&e, &ce), S_OK);

    // May come before the device exists; the object holds the cookie until attach makes device 1.
    ASSERT_EQ(m_detector->SetErrorCookie(1, 0, static_cast<LONG>(ce)), S_OK);
    attach();
    // Comes after attach, because SetCookie answers E_INVALIDARG for a channel that does not
    // exist. From here on channel 0 addresses sink b alone, and channel 1 with cookie 0 addresses
    // all connected sinks.
    ASSERT_EQ(m_detector->SetCookie(1, 0, static_cast<LONG>(cb)), S_OK);
    ASSERT_EQ(m_detector->SetCookie(1, 1, 0), S_OK);
    detectorAt(1, 0)->FireData(4);
    detectorAt(1, 1)->FireData(6);
    device(1)->ReportDeviceError(2, 4001, L"lamp off", 0);

    // Sink a hears just the event of channel 1; the one from channel 0 was addressed to b.
    EXPECT_EQ(a.names(), (std::vector<std::string>{"OnData"}));
    ASSERT_EQ(b.calls().size(), 2u);
    // The recorded arguments are the device number, the channel and the number of values fired.
    EXPECT_EQ(b.calls()[0].args, L"1,0,4") << "cookie of b: only b";
    EXPECT_EQ(b.calls()[1].args, L"1,1,6") << "cookie 0: every sink";
    ASSERT_EQ(e.names(), (std::vector<std::string>{"OnError"}));
    EXPECT_NE(e.calls()[0].args.find(L"4001,lamp off"), std::wstring::npos);

    // A zero error cookie takes the error view back from the device.
    ASSERT_EQ(m_detector->SetErrorCookie(1, 0, 0), S_OK);
    EXPECT_EQ(device(1)->GetErrorSink(), nullptr);

    // The sinks are local variables, so the connection points have to let go of them before the
    // test ends.
    kind->Unadvise(ca);
    kind->Unadvise(cb);
    errors->Unadvise(ce);
    kind->Release();
    errors->Release();
    container->Release();
}

// The spectral point's sinks implement IPDAEvents alone; the events reach
// them as such (a sink called through the detector layout would be called
// as an object it is not).
TEST_F(SubdeviceObject, SpectralEventsReachAnIPDAEventsSink) {
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_pda->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IPDAEvents, &point), S_OK);
    sdktest::PDASink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    // No SetCookie follows: a channel whose cookie was left alone still reaches the connected
    // sink.
    attach();
    CSubDevice* pdaSub = device(1)->GetSubDevice(0, comtest::CLSID_FakePDA);
    ASSERT_NE(pdaSub, nullptr);
    pdaSub->FireData(3);
    ASSERT_EQ(sink.names(), (std::vector<std::string>{"OnData"}));
    EXPECT_EQ(sink.calls()[0].args, L"1,0,3");
    point->Unadvise(cookie);
    point->Release();
    container->Release();
}

// A released object leaves no view of itself in any device.
TEST_F(SubdeviceObject, ReleasedObjectIsWithdrawnFromItsDevices) {
    // Cookie 3 belongs to no connected sink. That does not matter here, since any cookie other
    // than zero makes the object place its error view in the device.
    ASSERT_EQ(m_detector->SetErrorCookie(1, 0, 3), S_OK);
    attach();
    // Proves that the view was in place, so finding null later means it was withdrawn.
    ASSERT_NE(device(1)->GetErrorSink(), nullptr);
    m_detector->Release();
    // The reference is gone; without the null, TearDown would release a destroyed object.
    m_detector = nullptr;
    // The device outlives the object that made it, because it belongs to the module. A view left
    // behind would point to a destroyed object when the next event fires.
    CDevice* dev = device(1);
    EXPECT_EQ(dev->GetErrorSink(), nullptr);
    EXPECT_EQ(dev->GetSubDevice(0, comtest::CLSID_FakeDetector)->GetEvents(), nullptr);
    EXPECT_EQ(dev->GetSubDevice(1, comtest::CLSID_FakeDetector)->GetEvents(), nullptr);
    EXPECT_NE(dev->GetSubDevice(0, comtest::CLSID_FakePDA)->GetEvents(), nullptr) << "the other object's stays";
    detectorAt(1, 0)->FireData(1);  // reaches nobody
}

TEST_F(SubdeviceObject, InterfaceMapAnswersInOrderAndTheKindPointComesFirst) {
    IUnknown* unknown = nullptr;
    IKvoBase* base = nullptr;
    ASSERT_EQ(m_detector->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_EQ(m_detector->QueryInterface(IID_IKvoBase, reinterpret_cast<void**>(&base)), S_OK);
    // COM compares objects by their IUnknown pointer, so the answer has to be one fixed address,
    // here that of the kind's own interface.
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(m_detector)) << "the kind interface answers IUnknown";
    EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(static_cast<IKvoBase*>(m_detector)));
    unknown->Release();
    base->Release();
    for (const IID* iid : {&IID_IKvoPrint, &IID_IVialIdentification, &IID_IConnectionPointContainer, &IID_IDigIO,
                           &IID_IInfo, &IID_ISequenceExt}) {
        IUnknown* p = nullptr;
        EXPECT_EQ(m_detector->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        if (p) p->Release();
    }
    // Starts as a pointer that is not null, so the check proves that a failed query clears it, as
    // COM demands.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(m_detector->QueryInterface(IID_IPDA, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_pda->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_pda->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* found[3] = {};
    ULONG fetched = 0;
    // Three points are requested and two exist, so Next answers S_FALSE and tells the real number
    // in fetched; the third slot stays null and must not be released.
    EXPECT_EQ(points->Next(3, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID first{}, second{};
    found[0]->GetConnectionInterface(&first);
    found[1]->GetConnectionInterface(&second);
    // The order matters to a caller that takes the first point it is given: it has to be the
    // kind's events, with the errors after it.
    EXPECT_TRUE(IsEqualIID(first, DIID_IPDAEvents));
    EXPECT_TRUE(IsEqualIID(second, DIID_IErrors));
    found[0]->Release();
    found[1]->Release();
    points->Release();
    container->Release();

    LONG flag = 9;
    ISequenceExt* sequence = nullptr;
    ASSERT_EQ(m_detector->QueryInterface(IID_ISequenceExt, reinterpret_cast<void**>(&sequence)), S_OK);
    // There is no device 77. The call succeeds all the same and overwrites the 9 with 0.
    EXPECT_EQ(sequence->GetSequenceFlag(77, 0, &flag), S_OK);
    EXPECT_EQ(flag, 0);
    sequence->Release();
}

TEST_F(SubdeviceObject, ChannelNamesAndChecks) {
    attach();
    BSTR name = nullptr;
    ASSERT_EQ(m_detector->GetChannelName(1, 1, &name), S_OK);
    ASSERT_NE(name, nullptr);
    // Looks at the end of the name alone: a space and the channel number.
    EXPECT_EQ(std::wstring(name).substr(std::wstring(name).size() - 2), L" 1");
    // The channel had no name of its own, which is reported once; the object then makes one up and
    // stores it, so the second call below stays silent.
    EXPECT_EQ(m_asserts.reports().back().expression, L"!str.IsEmpty()");
    const std::size_t before = m_asserts.count();
    BSTR again = nullptr;
    ASSERT_EQ(m_detector->GetChannelName(1, 1, &again), S_OK);
    EXPECT_STREQ(again, name);
    EXPECT_EQ(m_asserts.count(), before) << "the made-up name was kept";
    SysFreeString(name);
    SysFreeString(again);

    SHORT value = 5;
    BSTR errors = nullptr, methodErrors = nullptr;
    // Channel 9 does not exist, yet the answer is S_OK and nothing is written. A caller has to
    // look at the buffers, not at the result, to learn whether a check took place.
    EXPECT_EQ(m_detector->CheckMethodEx(1, 9, nullptr, &value, 0, 1, 2, 3, 4, 5, 1.0, 1.0, nullptr, &errors, nullptr, 0,
                                        0, 0, 0, 0, &methodErrors),
              S_OK);
    EXPECT_EQ(errors, nullptr) << "no channel: the buffers stay as they came";
    EXPECT_EQ(m_detector->CheckMethodEx(1, 0, nullptr, &value, 0, 1, 2, 3, 4, 5, 1.0, 1.0, nullptr, &errors, nullptr, 0,
                                        0, 0, 0, 0, &methodErrors),
              S_OK);
    // With a channel present both strings are allocated, even when there is nothing to complain
    // about, so the caller has two strings to free after a successful check.
    ASSERT_NE(errors, nullptr);
    ASSERT_NE(methodErrors, nullptr);
    EXPECT_EQ(value, 5);
    SysFreeString(errors);
    SysFreeString(methodErrors);
    EXPECT_EQ(m_detector->CheckMethodEx(1, 0, nullptr, &value, 0, 1, 2, 3, 4, 5, 1.0, 1.0, nullptr, nullptr, nullptr, 0,
                                        0, 0, 0, 0, nullptr),
              E_INVALIDARG);

    // A tree without entries cannot be loaded as a configuration; the failure comes with a text
    // for the user.
    CKeyNode broken;
    BSTR configErrors = nullptr;
    EXPECT_EQ(m_detector->CheckConfig(1, 0, reinterpret_cast<BYTE*>(&broken), &value, 0, &configErrors), E_FAIL);
    ASSERT_NE(configErrors, nullptr);
    EXPECT_NE(std::wstring(configErrors).size(), 0u);
    // The string was allocated although the call failed, so it has to be freed in that case as
    // well.
    SysFreeString(configErrors);
}

// A sequence's check answers for the sequence's method: the one the station
// hands in, loaded apart from the method in force, which stays as it was.
TEST_F(SubdeviceObject, CheckMethodExChecksTheMethodHandedIn) {
    attach();
    comtest::ScriptDetector* channel = detectorAt(1, 0);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->m_pMethod, nullptr);
    // Points into the channel's own method, not to a copy, so the checks further down would see
    // any change CheckMethodEx makes to it.
    auto* inForce = dynamic_cast<kvo::sdk::test::FakeSpecific*>(channel->m_pMethod->GetSpecific());
    ASSERT_NE(inForce, nullptr);
    // 500 and 123 are chosen to differ, so the range recorded by the script tells which of the two
    // methods the check worked on.
    inForce->m_dRange = 500.0;
    kvo::sdk::test::FakePool sequenceMethod;
    sequenceMethod.SetDefault();
    sequenceMethod.m_Specific.m_dRange = 123.0;
    CKeyNode handed;
    ASSERT_TRUE(sequenceMethod.Save(&handed));
    CKeyNode unreadable;  // no "Range": the kind cannot load it

    // Each row gives the tree handed in, the result, the range the check must have seen and the
    // text for the user. A null tree selects the method in force; an unreadable one stops the call
    // before the channel's check.
    struct Step {
        const char* name;
        CKeyNode* data;
        HRESULT result;
        double checked;  // the range the channel's check saw; -1: no check ran
        const wchar_t* errors;
    } steps[] = {
        {"the sequence's method", &handed, S_OK, 123.0, L""},
        {"no method handed: the one in force", nullptr, S_OK, 500.0, L""},
        {"a method that cannot be read", &unreadable, E_FAIL, -1.0, L"The method cannot be read.\n"},
    };
    for (const Step& s : steps) {
        // Set back before each row, so a range left by the row before cannot pass for a check that
        // did not run.
        m_module.script.checkedRange = -1.0;
        SHORT value = 5;
        BSTR errors = nullptr, methodErrors = nullptr;
        EXPECT_EQ(m_detector->CheckMethodEx(1, 0, reinterpret_cast<BYTE*>(s.data), &value, 0, 1, 2, 3, 4, 5, 1.0, 1.0,
                                            nullptr, &errors, nullptr, 0, 0, 0, 0, 0, &methodErrors),
                  s.result)
            << s.name;
        EXPECT_EQ(m_module.script.checkedRange, s.checked) << s.name;
        // The string exists even in the failing row, where it carries the reason.
        ASSERT_NE(errors, nullptr) << s.name;
        EXPECT_STREQ(errors, s.errors) << s.name;
        SysFreeString(errors);
        SysFreeString(methodErrors);
        // Loading the sequence's method into the channel's own one would leave 123 here and change
        // what the instrument uses.
        EXPECT_EQ(inForce->m_dRange, 500.0) << s.name;
    }
}

}  // namespace

namespace {

// The device's digital lines: masks, defaults, values and names, each line
// checked against the device's count (an index equal to the count names no
// line, for values as for names).
TEST_F(SubdeviceObject, DigitalLinesGoToTheDevice) {
    IDigIO* dio = nullptr;
    ASSERT_EQ(m_detector->QueryInterface(IID_IDigIO, reinterpret_cast<void**>(&dio)), S_OK);
    BYTE in = 9, out = 9;
    EXPECT_EQ(dio->GetDigIOCount(1, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"DIn && DOut");
    EXPECT_EQ(m_asserts.reports().back().line, 1756);
    BSTR name = nullptr;
    struct NoDevice {
        const char* op;
        std::function<HRESULT()> call;
    };
    // GetDigIOCount gets good pointers this time, so it is the missing device that makes all five
    // calls fail.
    std::vector<NoDevice> noDevice = {
        {"GetDigIOCount", [&] { return dio->GetDigIOCount(1, &in, &out); }},
        {"BindDigIO", [&] { return dio->BindDigIO(1); }},
        {"SetOutput", [&] { return dio->SetOutput(1, 0, 1); }},
        {"GetInputValue", [&] { return dio->GetInputValue(1, 0, &in); }},
        {"GetOutputName", [&] { return dio->GetOutputName(1, 0, &name); }},
    };
    for (const NoDevice& c : noDevice) EXPECT_EQ(c.call(), E_INVALIDARG) << c.op;
    // A failed call leaves the string pointer alone, so there is nothing to free.
    EXPECT_EQ(name, nullptr);

    attach();
    ASSERT_EQ(dio->GetDigIOCount(1, &in, &out), S_OK);
    EXPECT_EQ(in, 0x03);
    EXPECT_EQ(out, 0x05);
    BYTE value = 0;
    EXPECT_EQ(dio->GetInputValue(1, -1, &value), E_INVALIDARG);
    EXPECT_EQ(dio->GetInputValue(1, 2, &value), E_INVALIDARG) << "two inputs: index 2 names none";
    EXPECT_EQ(dio->GetInputValue(1, 1, &value), S_OK);
    EXPECT_EQ(dio->GetOutputValue(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"Value");

    CComBSTR valve(L"Valve A");
    // Index 2 is accepted and 3 refused, so the device has three outputs. The inputs have a bound
    // of their own: index 2 was already too high for GetInputValue.
    EXPECT_EQ(dio->SetOutputName(1, 2, valve), S_OK);
    EXPECT_EQ(dio->SetOutputName(1, 3, valve), E_INVALIDARG);
    ASSERT_EQ(dio->GetOutputName(1, 2, &name), S_OK);
    EXPECT_STREQ(name, L"Valve A");
    SysFreeString(name);
    EXPECT_EQ(dio->GetInputName(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"Name");
    dio->Release();
}

}  // namespace

namespace {

// The configuration dialog: a device made for it goes again unless the
// dialog configured it; the station's texts and group keys pass through.
TEST_F(SubdeviceObject, ConfigDialogAppliesOrRemovesItsNewDevice) {
    // 2 makes the scripted dialog answer with cancel and 1 lets it apply its edit. A cancelled
    // dialog shows up as E_ABORT.
    m_module.script.dialogAnswer = 2;
    EXPECT_EQ(m_detector->Config(5, nullptr), E_ABORT);
    EXPECT_EQ(device(5), nullptr) << "the cancelled dialog's new device is gone";

    CKeyNode data;
    // The tree works in both directions: the station's texts go in under TextMap, and the group
    // keys checked below come back in the same tree.
    data.AddChild(L"TextMap")->SetValue(L"10000", L"Bench model");
    m_module.script.dialogAnswer = 1;
    ASSERT_EQ(m_detector->Config(5, reinterpret_cast<BYTE*>(&data)), S_OK);
    CDevice* dev = device(5);
    ASSERT_NE(dev, nullptr);
    auto* config = dynamic_cast<kvo::sdk::test::FakeRWConfig*>(dev->GetRWConfig());
    ASSERT_NE(config, nullptr);
    // The title the scripted dialog entered has arrived in the device's own configuration record.
    EXPECT_EQ(config->m_strTitle, CString(L"edited"));
    CString title;
    EXPECT_TRUE(dev->GetText(nullptr, 10000, title));
    EXPECT_EQ(title, CString(L"Bench model"));
    long group = -1, groupType = -1;
    EXPECT_TRUE(data.GetValue(L"CMC_GroupType2", &groupType));
    EXPECT_TRUE(data.GetValue(L"CMC_Group", &group));

    // Cancelled again, but device 5 was there before the dialog this time, so it has to survive.
    m_module.script.dialogAnswer = 2;
    EXPECT_EQ(m_detector->Config(5, nullptr), E_ABORT);
    EXPECT_NE(device(5), nullptr) << "an existing device stays";
    EXPECT_EQ(m_module.script.dialogsShown, 3);
}

// Writes down which notifications a device passes on, in order, so a test can compare the whole
// sequence.
class RecordingCompanion : public IDeviceCompanion {
public:
    void OnDemoOn() override { calls.push_back("on"); }
    void OnDeviceChanged() override { calls.push_back("changed"); }
    void OnDemoOff() override { calls.push_back("off"); }
    std::vector<std::string> calls;
};

// Only a switch between off and on walks the devices.
TEST_F(SubdeviceObject, SetDemoWalksTheDevicesOnlyWhenDemoTurnsOnOrOff) {
    attach();
    RecordingCompanion companion;
    // A plain pointer to a local variable; it is set back to null at the end of the test, because
    // the device lives longer than the companion.
    device(1)->m_pCompanion = &companion;
    CComBSTR root(L"/station"), empty(L"");
    LONG demo = -1;
    // Without a root, empty or null, the call answers S_OK and leaves the demo setting as it is.
    EXPECT_EQ(m_detector->SetDemo(1, empty), S_OK);
    EXPECT_EQ(m_detector->SetDemo(1, nullptr), S_OK);
    ASSERT_EQ(m_detector->GetDemo(&demo), S_OK);
    EXPECT_EQ(demo, 0) << "no root: nothing changes";
    EXPECT_EQ(m_detector->SetDemo(1, root), S_OK);
    // Going from 1 to 2 changes the level but demo stays on, so the companion hears nothing.
    EXPECT_EQ(m_pda->SetDemo(2, root), S_OK);
    ASSERT_EQ(m_pda->GetDemo(&demo), S_OK);
    EXPECT_EQ(demo, 2);
    // Switched off through the other object: the demo level is shared and not kept per object, so
    // this call sees the change from 2 to 0 and sends the off notification.
    EXPECT_EQ(m_detector->SetDemo(0, root), S_OK);
    EXPECT_EQ(companion.calls, (std::vector<std::string>{"on", "off"}));
    device(1)->m_pCompanion = nullptr;
}

TEST_F(SubdeviceObject, InitHandsFreePortsToTheRuntimeOrSettingsToTheDevice) {
    // Without a COMM node the call has nothing to do and succeeds, even though the device number
    // in the tree matches no device.
    CKeyNode noComm;
    noComm.SetValue(L"Device", 12L);
    EXPECT_EQ(m_detector->Init(reinterpret_cast<BYTE*>(&noComm)), S_OK);

    CKeyNode ports;
    CKeyNode* comm = ports.AddChild(L"COMM");
    comm->AddChild(L"Ports")->SetValue(L"COM3", 3L);
    EXPECT_EQ(m_detector->Init(reinterpret_cast<BYTE*>(&ports)), S_OK);
    // The tree has no Set value. That is reported, and the call then goes on and treats the node
    // as a list of ports.
    EXPECT_EQ(m_asserts.reports().back().expression, L"k->GetValue(\"Set\", bIsSetting)");
    {
        // The address table belongs to the module, so it has to be read under the module's state.
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        ASSERT_NE(GetAllPipeAddresses().m_pFreePorts, nullptr);
        long port = 0;
        EXPECT_TRUE(GetAllPipeAddresses().m_pFreePorts->GetValue(L"COM3", &port));
        EXPECT_EQ(port, 3);
    }

    CKeyNode settings;
    settings.SetValue(L"Device", 12L);
    // With a Set value present the tree is meant for the device it names, so a missing device is
    // an error here, unlike in the first case.
    settings.AddChild(L"COMM")->SetValue(L"Set", 0L);
    EXPECT_EQ(m_detector->Init(reinterpret_cast<BYTE*>(&settings)), E_FAIL) << "no device 12";
}

}  // namespace

namespace {

// The information pages: out pointers first, then the channel of the
// object's kind; one subdevice call answers.
class InfoPages : public SubdeviceObject {
protected:
    void SetUp() override {
        // Runs first, since the two queries below need the objects it creates.
        SubdeviceObject::SetUp();
        ASSERT_EQ(m_detector->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&m_info)), S_OK);
        ASSERT_EQ(m_pda->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&m_pdaInfo)), S_OK);
    }
    void TearDown() override {
        if (m_info) m_info->Release();
        if (m_pdaInfo) m_pdaInfo->Release();
        // Runs last, after this class has given back the references it added itself.
        SubdeviceObject::TearDown();
    }
    // Returned by reference, so that tests can empty the script's list and an observer can write
    // to it.
    std::vector<std::string>& calls() { return m_module.script.calls; }

    IInfo* m_info = nullptr;
    IInfo* m_pdaInfo = nullptr;
};

// The counterpart of Case for the information interface: a call, its result, and its assertion
// report or null for none.
struct InfoCase {
    const char* name;
    std::function<HRESULT(IInfo*)> call;
    HRESULT expected;
    const wchar_t* report;
};

// Works like runCases and also checks that a report comes from the base layer, since that is where
// the information pages are implemented.
void runInfoCases(const std::vector<InfoCase>& cases, IInfo* info, kvo::base::AssertCapture& asserts) {
    for (const InfoCase& c : cases) {
        const std::size_t before = asserts.count();
        EXPECT_EQ(c.call(info), c.expected) << c.name;
        auto reports = asserts.reports();
        if (c.report) {
            ASSERT_EQ(reports.size(), before + 1) << c.name;
            EXPECT_EQ(reports.back().expression, c.report) << c.name;
            EXPECT_EQ(reports.back().source, L"COMBase") << c.name;
        } else {
            EXPECT_EQ(reports.size(), before) << c.name;
        }
    }
}

TEST_F(InfoPages, NullOutPointersAndMissingChannelsAreInvalidArguments) {
    LONG l = 0;
    BSTR b = nullptr;
    double d[2] = {0, 0};
    // One pointer at a time is null here, while the report names the whole condition.
    // GetDeviceText and a zero handle are refused without any report.
    std::vector<InfoCase> nulls = {
        {"GetEventCount", [](IInfo* i) { return i->GetEventCount(1, 0, nullptr); }, E_INVALIDARG, L"Count"},
        {"GetTableCount", [](IInfo* i) { return i->GetTableCount(1, 0, nullptr); }, E_INVALIDARG, L"Count"},
        {"GetSignalCount", [](IInfo* i) { return i->GetSignalCount(1, 0, nullptr); }, E_INVALIDARG, L"Count"},
        {"GetEventInfo", [&](IInfo* i) { return i->GetEventInfo(1, 0, 0, &l, nullptr); }, E_INVALIDARG, L"Name && EventID"},
        {"GetTableInfo", [&](IInfo* i) { return i->GetTableInfo(1, 0, 0, &l, &b, &b, nullptr, &l); }, E_INVALIDARG,
         L"TableID && Name && Description && Rows && Cols"},
        {"GetColumnInfo", [&](IInfo* i) { return i->GetColumnInfo(1, 0, 0, 0, &l, &l, &l, &l, &l, &b, nullptr); },
         E_INVALIDARG, L"ValueType && DefaultWidth && DecimalPlaces && Hidden && Disabled && Name && Tooltip"},
        {"GetCellValue", [&](IInfo* i) { return i->GetCellValue(1, 0, 0, 0, 0, nullptr, &l); }, E_INVALIDARG, L"Value && Style"},
        {"GetSignalInfo", [&](IInfo* i) { return i->GetSignalInfo(1, 0, 0, &l, &l, &b, &b, nullptr, d); }, E_INVALIDARG,
         L"SignalID && Name && BaseUnits && SignalType && CoefToBase && Scalable"},
        {"GetSignalData", [&](IInfo* i) { return i->GetSignalData(1, 0, 9, &l, d, nullptr); }, E_INVALIDARG,
         L"TimeArray && ValueArray && Count"},
        {"IsInfoAvailable", [](IInfo* i) { return i->IsInfoAvailable(1, 0, 2, nullptr); }, E_INVALIDARG, L"Value"},
        {"GetDeviceText", [](IInfo* i) { return i->GetDeviceText(1, 0, 118, nullptr); }, E_INVALIDARG, nullptr},
        {"SetInfoHandle 0", [](IInfo* i) { return i->SetInfoHandle(1, 0, 0); }, E_INVALIDARG, nullptr},
    };
    // Here the pointers are good and the channel is missing, which is refused in silence. Channel
    // -1 asks GetDeviceText for the device's own text, but that too needs a device.
    std::vector<InfoCase> noChannel = {
        {"GetEventCount", [&](IInfo* i) { return i->GetEventCount(1, 0, &l); }, E_INVALIDARG, nullptr},
        {"GetEventInfo", [&](IInfo* i) { return i->GetEventInfo(1, 0, 0, &l, &b); }, E_INVALIDARG, nullptr},
        {"GetSignalData", [&](IInfo* i) { return i->GetSignalData(1, 0, 9, &l, d, d); }, E_INVALIDARG, nullptr},
        {"IsInfoAvailable", [&](IInfo* i) { return i->IsInfoAvailable(1, 0, 2, &l); }, E_INVALIDARG, nullptr},
        {"GetDeviceText", [&](IInfo* i) { return i->GetDeviceText(1, -1, 118, &b); }, E_INVALIDARG, nullptr},
        {"SetInfoHandle", [](IInfo* i) { return i->SetInfoHandle(1, 0, 5); }, E_INVALIDARG, nullptr},
        {"TestItem1", [](IInfo* i) { return i->TestItem1(1, 0, 5); }, E_INVALIDARG, nullptr},
        {"DescribeItem2", [](IInfo* i) { return i->DescribeItem2(1, 0, 1, 2, nullptr, nullptr, nullptr, 0, 1.0); },
         E_INVALIDARG, nullptr},
        {"ApplyItem4", [](IInfo* i) { return i->ApplyItem4(1, 0, 1, 2.0, 3, 4, 5); }, E_INVALIDARG, nullptr},
    };
    runInfoCases(nulls, m_info, m_asserts);
    runInfoCases(noChannel, m_info, m_asserts);
    // None of the failed calls allocated a string or wrote to the shared pointer.
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(m_module.factory.m_nDevicesMade.load(), 0);

    // With the device there, the spectral object still finds no channel 1
    // of its own kind although a detector channel 1 exists.
    attach();
    // The same table gives the same answers with a device present, which shows that the pointers
    // are checked before the channel is looked up.
    runInfoCases(nulls, m_info, m_asserts);
    LONG count = 7;
    EXPECT_EQ(m_pdaInfo->GetEventCount(1, 1, &count), E_INVALIDARG);
    EXPECT_EQ(m_pdaInfo->ApplyItem1(1, 1, 1, 2, 3), E_INVALIDARG);
    // Kept by the refused call: an out value is not cleared when the channel is missing.
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(calls().empty()) << "no check reached the subdevice";
}

// Writes its notifications into the same list the script uses, so calls to the observer and to the
// subdevice form one sequence whose order can be compared. It holds a reference, so the list has
// to outlive it.
class OrderObserver : public ISubDeviceCallObserver {
public:
    explicit OrderObserver(std::vector<std::string>& calls) : m_Calls(calls) {}
    void OnSendMethod(long, long) override {}
    void OnSetMethod(long, long) override {}
    void OnLoadMethod(long, long) override {}
    void OnTestConnect() override {}
    void OnGetMethodLength() override {}
    void OnGetEventCount() override { m_Calls.push_back("OnGetEventCount"); }
    void OnGetTableCount() override { m_Calls.push_back("OnGetTableCount"); }
    void OnGetSignalCount() override { m_Calls.push_back("OnGetSignalCount"); }
    void OnSetInstrument() override {}

private:
    std::vector<std::string>& m_Calls;
};

// Each count tells the observer, prepares and counts, in this order; the
// preparation's answer does not matter.
TEST_F(InfoPages, CountsNotifyPrepareAndCount) {
    attach();
    // The three counts differ in the names they leave behind and in their result, so one table
    // with a pointer to the member function covers them.
    struct CountCase {
        const char* name;
        HRESULT (IInfo::*call)(LONG, LONG, LONG*);
        std::vector<std::string> order;
        LONG count;
    };
    const std::vector<CountCase> cases = {
        {"events", &IInfo::GetEventCount, {"OnGetEventCount", "PrepareEvents", "GetEventCount"}, 3},
        {"tables", &IInfo::GetTableCount, {"OnGetTableCount", "PrepareTables", "GetTableCount"}, 1},
        {"signals", &IInfo::GetSignalCount, {"OnGetSignalCount", "PrepareSignals", "GetSignalCount"}, 1},
    };
    OrderObserver observer(calls());
    for (bool observed : {false, true}) {
        // The observer is optional: null is a valid setting, and the count has to work the same
        // without it.
        detectorAt(1, 1)->m_pCallObserver = observed ? &observer : nullptr;
        for (const CountCase& c : cases) {
            calls().clear();
            LONG count = -1;
            EXPECT_EQ((m_info->*c.call)(1, 1, &count), S_OK) << c.name;
            EXPECT_EQ(count, c.count) << c.name;
            std::vector<std::string> expected = c.order;
            // The notification is the first entry of each sequence, so without an observer that
            // one is missing and the rest stays.
            if (!observed) expected.erase(expected.begin());
            EXPECT_EQ(calls(), expected) << c.name;
        }
    }
    // The observer is a local variable and the channel outlives it.
    detectorAt(1, 1)->m_pCallObserver = nullptr;
}

// The descriptions: results follow the subdevice's answer, the texts go
// out in either case, and the object's presets stay where the subdevice
// leaves them.
TEST_F(InfoPages, DescriptionsHandTheirTextsOutWhateverTheAnswer) {
    attach();
    for (Outcome outcome : {Outcome::Yes, Outcome::No}) {
        m_module.script.outcome = outcome;
        const HRESULT expected = outcome == Outcome::Yes ? S_OK : E_FAIL;

        LONG id = 0;
        BSTR name = nullptr;
        EXPECT_EQ(m_info->GetEventInfo(1, 0, 2, &id, &name), expected);
        // Checked for both outcomes: the out values are filled in even when the result is E_FAIL,
        // so the caller has to free the strings in that case too.
        EXPECT_EQ(id, 102);
        EXPECT_STREQ(name, L"Event 2");
        SysFreeString(name);

        LONG table = 0, rows = 0, cols = 0;
        BSTR tableName = nullptr, description = nullptr;
        EXPECT_EQ(m_info->GetTableInfo(1, 0, 0, &table, &tableName, &description, &rows, &cols), expected);
        EXPECT_EQ(table, 7);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(cols, 3);
        EXPECT_STREQ(tableName, L"Fractions");
        EXPECT_STREQ(description, L"Collected fractions");
        SysFreeString(tableName);
        SysFreeString(description);

        // The three values expected to become 0 start at 9, so a column description that skipped
        // one of them would be noticed.
        LONG type = 9, width = 0, decimals = 0, hidden = 9, disabled = 9;
        BSTR column = nullptr, tooltip = nullptr;
        EXPECT_EQ(m_info->GetColumnInfo(1, 0, 7, 4, &type, &width, &decimals, &hidden, &disabled, &column, &tooltip),
                  expected);
        EXPECT_EQ(std::vector<LONG>({type, width, decimals, hidden, disabled}), std::vector<LONG>({0, 10, 2, 0, 0}));
        EXPECT_STREQ(column, L"Volume");
        EXPECT_STREQ(tooltip, L"Collected volume");
        SysFreeString(column);
        SysFreeString(tooltip);

        BSTR cell = nullptr;
        LONG style = 0;
        EXPECT_EQ(m_info->GetCellValue(1, 0, 7, 1, 2, &cell, &style), expected);
        EXPECT_STREQ(cell, L"r1c2");
        EXPECT_EQ(style, 5);
        SysFreeString(cell);

        LONG available = -1;
        // A negative answer is information here, not a failure: it goes out as 0 in the value, and
        // the result stays S_OK.
        EXPECT_EQ(m_info->IsInfoAvailable(1, 0, 2, &available), S_OK) << "no failure result";
        EXPECT_EQ(available, outcome == Outcome::Yes ? 1 : 0);

        double time[4] = {}, value[4] = {};
        // Room for four pairs going in, two delivered coming out.
        LONG n = 4;
        EXPECT_EQ(m_info->GetSignalData(1, 0, 9, &n, time, value), expected);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(value[1], 20.0);
    }
    // The list was not emptied between the two rounds, so the same six calls appear twice: the
    // subdevice is asked once per entry whatever it answers.
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetEventInfo:2", "GetTableInfo:0", "GetColumnInfo:7,4",
                                                 "GetCellValue:7,1,2", "IsInfoAvailable:2", "GetSignalData:9",
                                                 "GetEventInfo:2", "GetTableInfo:0", "GetColumnInfo:7,4",
                                                 "GetCellValue:7,1,2", "IsInfoAvailable:2", "GetSignalData:9"}));
    EXPECT_EQ(m_asserts.count(), 0u);
}

// A scalable signal's coefficient must name a unit prefix; one that does
// not goes out as 1.0 with a report. A signal that is not scalable keeps
// whatever coefficient it has.
TEST_F(InfoPages, SignalCoefficientWithoutPrefixBecomesOneOnlyWhenScalable) {
    attach();
    // One signal as the script offers it, the coefficient the caller must get, and whether a
    // report is due.
    struct CoefCase {
        bool scalable;
        double coef;
        double out;
        bool report;
    };
    // 0.001 names a prefix and passes. 0.37 names none, so it becomes 1.0 with a report when the
    // signal is scalable and stays 0.37 in silence when it is not.
    for (const CoefCase& c : std::vector<CoefCase>{{true, 0.001, 0.001, false},
                                                   {true, 0.37, 1.0, true},
                                                   {false, 0.37, 0.37, false}}) {
        m_module.script.signalScalable = c.scalable;
        m_module.script.signalCoef = c.coef;
        LONG id = 0, type = 0;
        BSTR name = nullptr, units = nullptr;
        // Starts at 7, so the check below proves that exactly 0 or 1 was written.
        SHORT scalable = 7;
        double coef = 0;
        const std::size_t before = m_asserts.count();
        EXPECT_EQ(m_info->GetSignalInfo(1, 0, 0, &id, &type, &name, &units, &scalable, &coef), S_OK);
        EXPECT_EQ(scalable, c.scalable ? 1 : 0);
        EXPECT_EQ(coef, c.out) << c.coef;
        EXPECT_EQ(std::vector<LONG>({id, type}), std::vector<LONG>({9, 5}));
        EXPECT_STREQ(name, L"Pressure");
        EXPECT_STREQ(units, L"Pa");
        SysFreeString(name);
        SysFreeString(units);
        ASSERT_EQ(m_asserts.count(), before + (c.report ? 1 : 0)) << c.coef;
        if (c.report) {
            EXPECT_EQ(m_asserts.reports().back().expression, L"cPrefix != ((TCHAR)0)");
        }
    }
}

// The item groups pass every argument on unchanged and in order (a null
// text arrives as none, the flag as true for any non-zero value).
TEST_F(InfoPages, ItemGroupsPassTheirArgumentsOn) {
    attach();
    CComBSTR a(L"a"), b(L"b");
    // A call and the line the fake subdevice writes for it. The line lists all arguments in order,
    // so a swapped or dropped one changes the text; a dash stands for a null string.
    struct ItemCase {
        std::function<HRESULT(IInfo*)> call;
        std::string record;
    };
    const std::vector<ItemCase> cases = {
        {[](IInfo* i) { return i->TestItem1(1, 1, 11); }, "TestItem1:11"},
        {[&](IInfo* i) { return i->DescribeItem1(1, 1, 4, a, nullptr, b, -1, 1.5, 2, 3, 4); },
         "DescribeItem1:4,a,-,b,true,1.5,2,3,4"},
        {[](IInfo* i) { return i->ApplyItem1(1, 1, 1, 2, 3); }, "ApplyItem1:1,2,3"},
        {[](IInfo* i) { return i->TestItem2(1, 1, 12); }, "TestItem2:12"},
        {[&](IInfo* i) { return i->DescribeItem2(1, 1, 5, 6, a, b, nullptr, 0, 0.25); },
         "DescribeItem2:5,6,a,b,-,false,0.25"},
        {[](IInfo* i) { return i->ApplyItem2(1, 1, 1, 2, 3, 4); }, "ApplyItem2:1,2,3,4"},
        {[](IInfo* i) { return i->TestItem3(1, 1, 13); }, "TestItem3:13"},
        {[&](IInfo* i) { return i->DescribeItem3(1, 1, 7, a, a, a, 1, 1, 2, 3, 4, 5, 6, 7.5); },
         "DescribeItem3:7,a,a,a,true,1,2,3,4,5,6,7.5"},
        {[](IInfo* i) { return i->ApplyItem3(1, 1, 7, 8, 9); }, "ApplyItem3:7,8,9"},
        {[](IInfo* i) { return i->TestItem4(1, 1, 14); }, "TestItem4:14"},
        {[&](IInfo* i) { return i->DescribeItem4(1, 1, 8, nullptr, nullptr, nullptr, 0, 1, 2, 3, 4, 5, 6.125); },
         "DescribeItem4:8,-,-,-,false,1,2,3,4,5,6.125"},
        {[](IInfo* i) { return i->ApplyItem4(1, 1, 1, 2.75, 3, 4, 5); }, "ApplyItem4:1,2.75,3,4,5"},
        {[](IInfo* i) { return i->SetInfoHandle(1, 1, 42); }, "SetInfoHandle:42"},
    };
    for (Outcome outcome : {Outcome::Yes, Outcome::No}) {
        m_module.script.outcome = outcome;
        for (const ItemCase& c : cases) {
            calls().clear();
            // SetInfoHandle is the exception in the table: its result does not follow the
            // subdevice's answer, so it is S_OK in both rounds.
            const bool handle = c.record.rfind("SetInfoHandle", 0) == 0;
            EXPECT_EQ(c.call(m_info), outcome == Outcome::Yes || handle ? S_OK : E_FAIL) << c.record;
            EXPECT_EQ(calls(), std::vector<std::string>{c.record});
        }
    }
    // An exception out of an apply call ends in E_FAIL like any entry.
    m_module.script.outcome = Outcome::ThrowOther;
    EXPECT_EQ(m_info->ApplyItem2(1, 1, 1, 2, 3, 4), E_FAIL);
    EXPECT_EQ(m_asserts.reports().back().expression, L"(\"Unexpected exception caugth in SDK EPILOGUE.\", false)");
}

// The device's text: the channel only for a channel number of 0 or more;
// the caller's text is replaced only when the device made one.
TEST_F(InfoPages, DeviceTextReplacesTheCallersTextOnlyOnSuccess) {
    attach();
    // The same variable goes through all the calls, so each answer is built on the one before and
    // the text grows. The string is freed once at the end, since a successful call replaces the
    // one it was given.
    BSTR text = SysAllocString(L"in");
    ASSERT_EQ(m_info->GetDeviceText(1, -1, 118, &text), S_OK);
    EXPECT_STREQ(text, L"in/device");
    // An existing channel adds its own part alone: /channel 1 is appended to the text handed in,
    // without another /device.
    ASSERT_EQ(m_info->GetDeviceText(1, 1, 118, &text), S_OK);
    EXPECT_STREQ(text, L"in/device/channel 1");
    ASSERT_EQ(m_info->GetDeviceText(1, 5, 118, &text), S_OK) << "a missing channel asks as the device";
    EXPECT_STREQ(text, L"in/device/channel 1/device");

    BSTR kept = text;
    EXPECT_EQ(m_info->GetDeviceText(1, 0, 4711, &text), E_FAIL) << "the runtime knows no text 4711";
    // Compares the pointers, not the texts: the string was neither replaced nor copied.
    EXPECT_EQ(text, kept) << "the caller's string is left as it was";
    device(1)->SetText(4711, L"Station text");
    // A text the station has set replaces the caller's text entirely; nothing of the earlier
    // string remains in front of it.
    EXPECT_EQ(m_info->GetDeviceText(1, 0, 4711, &text), S_OK);
    EXPECT_STREQ(text, L"Station text");
    SysFreeString(text);

    BSTR none = nullptr;
    EXPECT_EQ(m_info->GetDeviceText(1, -1, 118, &none), S_OK) << "a null text counts as empty";
    EXPECT_STREQ(none, L"/device");
    SysFreeString(none);
}

}  // namespace

namespace {

// The runtime hands out the framework's detector state without knowing
// its class; another state class gives none.
TEST_F(SubdeviceObject, DetectorStateIsFoundThroughTheRuntime) {
    attach();
    comtest::ScriptDetector* sub = detectorAt(1, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetDetectorState(), nullptr) << "the fixture's state is a plain CState";
    // Kept so that the channel gets its own state back. The replacement is a local variable, and
    // the channel would otherwise be left with a pointer to it after the test.
    IState* own = sub->m_pState;
    CDetectorState detector;
    sub->m_pState = &detector;
    EXPECT_EQ(sub->GetDetectorState(), &detector);
    sub->m_pState = own;
}

}  // namespace

namespace {

// The print interface: one print object per (DevNo, channel) pair, made by
// the module's factory once, and every step forwarded on copies of the
// station's records.
class PrintSteps : public SubdeviceObject {
protected:
    void SetUp() override {
        SubdeviceObject::SetUp();
        ASSERT_EQ(m_detector->QueryInterface(IID_IKvoPrint, reinterpret_cast<void**>(&m_print)), S_OK);
        m_host.m_pPD = &m_dialog;
        m_host.m_lpUserData = nullptr;
        // The range starts as page 1 to 1, so a maximum changed by a print step is easy to see.
        m_dialog.m_pd.nMinPage = 1;
        m_dialog.m_pd.nMaxPage = 1;
    }
    void TearDown() override {
        // Given back before the base class releases the object it came from.
        if (m_print) m_print->Release();
        SubdeviceObject::TearDown();
    }
    IKvoPrint* m_print = nullptr;
    CPrintDialog m_dialog{FALSE};
    HostPrintInfo m_host{};
};

TEST_F(PrintSteps, OnePrintObjectPerPairMadeByTheFactory) {
    // Refused before the factory is asked, which is why this attempt is absent from the list of
    // factory calls below.
    EXPECT_EQ(m_print->CreatePrint(1, 0, 2, nullptr), E_INVALIDARG);
    m_module.script.makePrints = false;
    EXPECT_EQ(m_print->CreatePrint(1, 0, 2, &m_host), E_FAIL);
    m_module.script.makePrints = true;
    EXPECT_EQ(m_print->CreatePrint(1, 0, 2, &m_host), S_OK) << "a failed creation is tried again";
    EXPECT_EQ(m_print->CreatePrint(1, 0, 5, &m_host), S_OK);
    EXPECT_EQ(m_module.script.printsMade, 1) << "the pair's object is kept; the second type is ignored";
    EXPECT_EQ(m_print->CreatePrint(2, 0, 5, &m_host), S_OK);
    EXPECT_EQ(m_module.script.printsMade, 2);
    // Type 2 appears twice, for the failed attempt and its repetition. The one entry with type 5
    // belongs to pair (2, 0), because the request for pair (1, 0) found its object already there.
    EXPECT_EQ(m_module.script.calls, (std::vector<std::string>{"CreatePrint:2", "CreatePrint:2", "CreatePrint:5"}));

    EXPECT_EQ(m_print->ReleasePrint(1, 0), S_OK);
    EXPECT_EQ(m_print->ReleasePrint(1, 0), S_OK) << "nothing to release is fine";
    UINT last = 0;
    EXPECT_EQ(m_print->GetLastPage(1, 0, &last), E_INVALIDARG) << "released";
    // Releasing the print of device 1 leaves that of device 2 in place.
    EXPECT_EQ(m_print->GetLastPage(2, 0, &last), S_OK);
}

TEST_F(PrintSteps, StepsNeedTheirPrintObjectAndPointers) {
    RECT r{};
    POINT p{};
    UINT n = 0;
    SIZE size{};
    CDC dc;
    struct StepCase {
        const char* name;
        std::function<HRESULT()> call;
    };
    // The same steps run twice, first without a print object and then with one, so the object's
    // presence alone decides between E_INVALIDARG and S_OK. There is no device behind the pair,
    // and none is needed.
    const std::vector<StepCase> steps = {
        {"GetPrintRect", [&] { return m_print->GetPrintRect(1, 0, 1, &r); }},
        {"SetPrintRect", [&] { return m_print->SetPrintRect(1, 0, 1, &r, &r); }},
        {"MovePrintRect", [&] { return m_print->MovePrintRect(1, 0, 1, &p); }},
        {"GetEndOffset", [&] { return m_print->GetEndOffset(1, 0, &p); }},
        {"IsModified", [&] { return m_print->IsModified(1, 0, &n); }},
        {"ValidPrintRect", [&] { return m_print->ValidPrintRect(1, 0, 1, &r, &r, &r); }},
        {"PrintLayoutChange", [&] { return m_print->PrintLayoutChange(1, 0, &dc, &m_host); }},
        {"GetMinSize", [&] { return m_print->GetMinSize(1, 0, &dc, &m_host, &size); }},
        {"PrintPage", [&] { return m_print->PrintPage(1, 0, &dc, &m_host); }},
        {"NotifyPrint", [&] { return m_print->NotifyPrint(1, 0); }},
        {"SetPrintValue", [&] { return m_print->SetPrintValue(1, 0, 1); }},
    };
    for (const StepCase& s : steps) EXPECT_EQ(s.call(), E_INVALIDARG) << s.name << " without a print object";
    ASSERT_EQ(m_print->CreatePrint(1, 0, 0, &m_host), S_OK);
    for (const StepCase& s : steps) EXPECT_EQ(s.call(), S_OK) << s.name;

    // Runs while the print object exists, so the null pointer has to be the cause of each refusal.
    const std::vector<StepCase> nulls = {
        {"GetPrintRect", [&] { return m_print->GetPrintRect(1, 0, 1, nullptr); }},
        {"SetPrintRect", [&] { return m_print->SetPrintRect(1, 0, 1, &r, nullptr); }},
        {"GetEndOffset", [&] { return m_print->GetEndOffset(1, 0, nullptr); }},
        {"ValidPrintRect", [&] { return m_print->ValidPrintRect(1, 0, 1, &r, nullptr, &r); }},
        {"PrintLayoutChange dc", [&] { return m_print->PrintLayoutChange(1, 0, nullptr, &m_host); }},
        {"PreparePrinting", [&] { return m_print->PreparePrinting(1, 0, nullptr); }},
        {"GetMinSize size", [&] { return m_print->GetMinSize(1, 0, &dc, &m_host, nullptr); }},
        {"EndPrinting info", [&] { return m_print->EndPrinting(1, 0, &dc, nullptr); }},
    };
    for (const StepCase& s : nulls) EXPECT_EQ(s.call(), E_INVALIDARG) << s.name;
    // A refusal by the print object itself is passed on as E_INVALIDARG here, whereas a refused
    // preparation gives E_FAIL.
    EXPECT_EQ(m_print->SetPrintValue(1, 0, -1), E_INVALIDARG) << "a refused value";
    // Both calls pass a null font, so the third argument alone decides between success and
    // refusal.
    EXPECT_EQ(m_print->SetPrintFont(1, 0, 0, nullptr), S_OK);
    EXPECT_EQ(m_print->SetPrintFont(1, 0, 3, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.count(), 0u) << "argument checks make no report";
}

// The print works on copies: rectangles come back as the print left them,
// the print record travels into the module's record and back, with the
// page range through the station's dialog words; a refused preparation
// leaves the station's record alone.
TEST_F(PrintSteps, RecordsTravelAsCopiesAndBack) {
    ASSERT_EQ(m_print->CreatePrint(1, 0, 0, &m_host), S_OK);
    // The scripted print moves the left edge by one; 11 in the station's rectangle shows that the
    // changed copy was written back.
    RECT rect{10, 20, 30, 40};
    EXPECT_EQ(m_print->GetPrintRect(1, 0, 3, &rect), S_OK);
    EXPECT_EQ(rect.left, 11);
    RECT old{0, 0, 5, 5}, fresh{50, 60, 70, 80}, result{};
    EXPECT_EQ(m_print->ValidPrintRect(1, 0, 2, &old, &fresh, &result), S_OK);
    // The old rectangle is written back as well, so a caller must not count on it being unchanged
    // after the check.
    EXPECT_EQ(old.top, 7);
    EXPECT_EQ(result.right, 150);
    EXPECT_EQ(result.bottom, 110);

    m_host.m_nCurPage = 4;
    m_host.m_rectDraw = RECT{1, 2, 300, 400};
    // Refused first: the page number and the dialog's maximum must both keep the station's values,
    // although the print worked on a filled copy.
    m_module.script.outcome = Outcome::No;
    EXPECT_EQ(m_print->PreparePrinting(1, 0, &m_host), E_FAIL);
    EXPECT_EQ(m_host.m_nCurPage, 4u) << "not copied back";
    EXPECT_EQ(m_dialog.m_pd.nMaxPage, 1);
    m_module.script.outcome = Outcome::Yes;
    EXPECT_EQ(m_print->PreparePrinting(1, 0, &m_host), S_OK);
    // The interface offers no access to the print object, so the test steps down to the
    // implementing class to see what the print received.
    auto* print = dynamic_cast<comtest::ScriptPrint*>(static_cast<COMTest_Detector*>(m_detector)->GetPrint(1, 0));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->m_nSeenCurPage, 4u) << "the module's record was filled from the station's";
    EXPECT_EQ(print->m_SeenDraw.right, 300);
    EXPECT_EQ(m_host.m_nCurPage, 2u);
    EXPECT_EQ(m_dialog.m_pd.nMaxPage, 9) << "the maximum page reached the station's dialog";

    CDC dc;
    EXPECT_EQ(m_print->BeginPrinting(1, 0, &dc, &m_host), S_OK);
    // Begins with the 2 that the preparation left in the station's record, so changes made in one
    // step are visible to the next.
    EXPECT_EQ(print->m_nSeenCurPage, 2u);
    UINT last = 0;
    EXPECT_EQ(m_print->GetLastPage(1, 0, &last), S_OK);
    EXPECT_EQ(m_dialog.m_pd.nMaxPage, last) << "the print's page count set the dialog's maximum";
    SIZE size{};
    EXPECT_EQ(m_print->GetMinSize(1, 0, &dc, &m_host, &size), S_OK);
    EXPECT_EQ(size.cx, 120);
    EXPECT_EQ(size.cy, 80);
}

// The station hands a print no method: it prepares from the pair's channel,
// whose method and device it holds for that call alone.
TEST_F(PrintSteps, APrintPreparesFromThePairsChannelMethodLentForTheCall) {
    attach();
    // Channel 1 on purpose: lending the method of the device's first channel by mistake would be
    // noticed below.
    ASSERT_EQ(m_print->CreatePrint(1, 1, 0, &m_host), S_OK);
    ASSERT_EQ(m_print->PreparePrinting(1, 1, &m_host), S_OK);
    comtest::ScriptDetector* channel = detectorAt(1, 1);
    ASSERT_NE(channel, nullptr);
    // The pointers are compared, so the print works on the channel's method itself and not on a
    // copy.
    EXPECT_EQ(m_module.script.preparedFrom, channel->GetMethod()) << "the channel's own method";
    EXPECT_NE(m_module.script.preparedFrom, detectorAt(1, 0)->GetMethod());
    EXPECT_EQ(m_module.script.preparedOn, device(1));
    CSDKPrint* print = static_cast<COMTest_Detector*>(m_detector)->GetPrint(1, 1);
    ASSERT_NE(print, nullptr);
    // The method belongs to the channel, which may get another one between two steps, so the print
    // must not keep the pointer after the call.
    EXPECT_EQ(print->GetPrintSource(), nullptr) << "lent for the preparation only";
    EXPECT_EQ(print->GetPrintDevice(), nullptr);
    CDC dc;
    EXPECT_EQ(m_print->BeginPrinting(1, 1, &dc, &m_host), S_OK);
    // By the next step the loan is over: whatever a print needs from the method has to be taken
    // during the preparation.
    EXPECT_EQ(m_module.script.beganFrom, nullptr);

    // A method the print was given stays its own.
    kvo::sdk::test::FakePool own;
    // Set from outside, this source takes precedence over the channel's method, and the
    // preparation does not clear it afterwards.
    print->SetPrintSource(&own, nullptr);
    ASSERT_EQ(m_print->PreparePrinting(1, 1, &m_host), S_OK);
    EXPECT_EQ(m_module.script.preparedFrom, &own);
    EXPECT_EQ(print->GetPrintSource(), &own);
    // The method is a local variable, while the print object lives until the fixture releases its
    // interfaces.
    print->SetPrintSource(nullptr, nullptr);

    // A refused preparation gives the lent method back all the same.
    m_module.script.outcome = Outcome::No;
    EXPECT_EQ(m_print->PreparePrinting(1, 1, &m_host), E_FAIL);
    EXPECT_EQ(m_module.script.preparedFrom, channel->GetMethod());
    EXPECT_EQ(print->GetPrintSource(), nullptr);
    m_module.script.outcome = Outcome::Yes;

    // A pair with no channel behind it has nothing to lend.
    ASSERT_EQ(m_print->CreatePrint(7, 0, 0, &m_host), S_OK);
    // Device 7 does not exist. The preparation runs and succeeds all the same, so a print has to
    // cope with a null source.
    ASSERT_EQ(m_print->PreparePrinting(7, 0, &m_host), S_OK);
    EXPECT_EQ(m_module.script.preparedFrom, nullptr);
}

}  // namespace
