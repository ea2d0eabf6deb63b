// The device model without I/O: the application's device list, channel
// numbering, event binding, texts, digital I/O caches, errors, run-control
// routing, configuration changes and method transfer.
#include <gtest/gtest.h>

#include <winuser.h>

#include <cmath>

#include "kvo/sdk/device_link.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/user.h"
#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

// Fixture for a module with device 1, which starts with two detector channels and one PDA channel.
// The tests drive the device directly and read the results from the recording sinks, from the fake
// protocol's counters and from the device's own caches.
class DeviceModel : public ::testing::Test {
protected:
    // The scope keeps the module's state current for the whole test body, which free functions
    // such as FindDevice and SetDemoMode depend on. Tests that need another module switch the
    // state in an inner block and get this one back at its end.
    DeviceModel() : module("model"), scope(&module.state) {
        device = module.addDevice(1);
        EXPECT_NE(device, nullptr);
    }

    CSubDevice* detector(long channel) { return device->GetSubDevice(channel, CLSID_FakeDetector); }
    CSubDevice* pda(long channel) { return device->GetSubDevice(channel, CLSID_FakePDA); }
    // The cast is unchecked: it holds because the channels here come from the fake factory. Each
    // channel has a protocol of its own, so a setting made on one does not affect another.
    FakeSubProtocol* protocolOf(CSubDevice* sub) { return static_cast<FakeSubProtocol*>(sub->GetProtocol()); }

    FakeModule module;
    AFX_MAINTAIN_STATE2 scope;
    FakeDevice* device = nullptr;
    RecordingEvents events;
    // Forwards device errors into events, where they show up as "error" calls. It holds a
    // reference, so events must stay declared before it.
    RecordingErrors errors{events};
};

// ---- application and device list ---------------------------------------------------------

TEST_F(DeviceModel, RegistrationCodesAndLookup) {
    EXPECT_EQ(FindDevice(1), device);
    EXPECT_EQ(FindDevice(2), nullptr);
    // The twin comes straight from the factory and is not in the list, so it can try to register
    // under a number already taken.
    CDevice* twin = module.app->GetFactory()->CreateDevice(1);
    // -2 means the number is in use, even when the very same device is offered again; -1 means
    // there is no usable device. A refused device still belongs to the caller, which is why the
    // test deletes the twin itself.
    EXPECT_EQ(RegisterDevice(twin), -2);
    EXPECT_EQ(RegisterDevice(device), -2);
    EXPECT_EQ(RegisterDevice(nullptr), -1);
    delete twin;
    // Two made are the fixture's device and the twin; one destroyed is the twin. The list still
    // counts only the registered device.
    EXPECT_EQ(module.factory.m_nDevicesMade.load(), 2);
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 1);
    EXPECT_EQ(module.app->GetDeviceCount(), 1);
    EXPECT_EQ(GetAbleState(), 1);
    ASSERT_NE(GetAllPipeAddresses().m_pFreePorts, nullptr);

    // The long argument selects deletion by number; the pointer form takes the device itself.
    DeleteDevice(1L);
    EXPECT_EQ(FindDevice(1), nullptr);
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 2);
    DeleteDevice(1L);  // no device: nothing happens
    // The fixture's pointer refers to a destroyed device from here on, so it is cleared.
    device = nullptr;
}

// A device belongs to the module whose state was current when it was made. The same pointer is
// refused with -1 here and accepted with 0 once its own module's state is current, so the refusal
// neither destroys the device nor marks it.
TEST_F(DeviceModel, ADeviceOfAnotherModuleIsRefused) {
    FakeModule other("other");
    CDevice* foreign = nullptr;
    {
        AFX_MANAGE_STATE(&other.state);
        foreign = other.app->GetFactory()->CreateDevice(7);
    }
    EXPECT_EQ(RegisterDevice(foreign), -1);
    EXPECT_EQ(FindDevice(7), nullptr);
    {
        AFX_MANAGE_STATE(&other.state);
        EXPECT_EQ(RegisterDevice(foreign), 0);
        EXPECT_EQ(FindDevice(7), foreign);
    }
}

// Uses no fixture, because a fixture would make a module's state current. The first assertion
// guards that precondition; without it the checks below would prove nothing.
TEST(DeviceList, OutsideAnyModuleNothingIsFoundOrKept) {
    ASSERT_EQ(GetCtrlApp(), nullptr);
    EXPECT_EQ(FindDevice(1), nullptr);
    EXPECT_EQ(RegisterDevice(nullptr), -1);
    EXPECT_EQ(GetAbleState(), 0);
    EXPECT_EQ(GetAllPipeAddresses().m_pFreePorts, nullptr);
    EXPECT_EQ(GetDeviceGroup(1), 0);
}

// After ExitInstance the list is closed as well as empty: both devices are destroyed, the able
// state drops to 0 and a further device is turned away.
TEST(DeviceList, ExitInstanceDeletesEveryDeviceAndRefusesNewOnes) {
    FakeModule module("exit");
    AFX_MANAGE_STATE(&module.state);
    module.addDevice(1);
    module.addDevice(2);
    ASSERT_EQ(module.app->GetDeviceCount(), 2);
    module.app->ExitInstance();
    EXPECT_EQ(module.app->GetDeviceCount(), 0);
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 2);
    EXPECT_EQ(GetAbleState(), 0);
    EXPECT_EQ(module.addDevice(3), nullptr);
}

// Two modules in one process: each application answers in its own state,
// makes its own devices and walks only its own list.
TEST(DeviceList, TwoModulesSideBySideKeepTheirOwnDevicesAndDemoSetting) {
    // Both devices get number 1 on purpose: if the modules shared a list, the second registration
    // would collide or a lookup would return the wrong device.
    FakeModule a("A"), b("B");
    FakeDevice* da = a.addDevice(1);
    FakeDevice* db = b.addDevice(1);
    ASSERT_TRUE(da && db);
    EXPECT_NE(static_cast<CDevice*>(da), static_cast<CDevice*>(db));
    {
        AFX_MANAGE_STATE(&a.state);
        EXPECT_EQ(GetCtrlApp(), a.app);
        EXPECT_EQ(FindDevice(1), da);
        EXPECT_EQ(da->GetApp(), a.app);
        EXPECT_EQ(da->GetModuleState(), &a.state);
        // The station's SetDemo walk, as the COM layer does it.
        SetDemoMode(1);
        // The lock is held across the whole walk, since an index checked against GetDeviceCount is
        // only good for GetDeviceAt while no other thread can change the list.
        CSingleLock lock(&GetCtrlApp()->GetLock(), TRUE);
        std::vector<CDevice*> walked;
        for (int i = 0; i < GetCtrlApp()->GetDeviceCount(); ++i) walked.push_back(GetCtrlApp()->GetDeviceAt(i));
        EXPECT_EQ(walked, std::vector<CDevice*>{da});
    }
    {
        AFX_MANAGE_STATE(&b.state);
        EXPECT_EQ(FindDevice(1), db);
        // Demo mode was switched on under the other module's state, so it must not be visible
        // here.
        EXPECT_FALSE(IsDemoMode());
        EXPECT_EQ(db->GetSubDevice(0, CLSID_FakeDetector)->GetDevice(), db);
    }
    EXPECT_EQ(a.factory.m_nDevicesMade.load(), 1);
    EXPECT_EQ(b.factory.m_nDevicesMade.load(), 1);
}

// ---- channels and events -----------------------------------------------------------------

TEST_F(DeviceModel, ChannelsAreNumberedWithinTheirKind) {
    // A class id counts one kind, null counts them all: 2 detectors + 1 PDA = 3. Numbers start at
    // 0 within each kind, so detectors 0 and 1 exist and asking for 2 gives null.
    EXPECT_EQ(device->ChannelCount(CLSID_FakeDetector), 2);
    EXPECT_EQ(device->ChannelCount(CLSID_FakePDA), 1);
    EXPECT_EQ(device->ChannelCount(nullptr), 3);
    EXPECT_EQ(device->ChannelCount(CLSID_FakeOther), 0);
    ASSERT_NE(detector(1), nullptr);
    EXPECT_EQ(detector(1)->GetChannelNo(), 1);
    EXPECT_EQ(pda(0)->GetChannelNo(), 0);
    EXPECT_EQ(device->GetSubDevice(2, CLSID_FakeDetector), nullptr);
    EXPECT_EQ(device->GetSubDevice(0, CLSID_FakeOther), nullptr);
    // Channel number 0 alone does not make a master: the PDA is channel 0 of its kind and still is
    // not one.
    EXPECT_TRUE(detector(0)->IsMasterSubDevice());
    EXPECT_FALSE(detector(1)->IsMasterSubDevice());
    EXPECT_FALSE(pda(0)->IsMasterSubDevice());
    EXPECT_NE(device->IsIndivisible(), 0);
}

TEST_F(DeviceModel, AddSubDeviceBindsOneChannelOrEveryFreeOneInTheSecondForm) {
    // In the first form each call takes the lowest detector that has no events yet: the first call
    // binds channel 0, the second channel 1, and the third finds none free and fails.
    RecordingEvents other;
    EXPECT_TRUE(device->AddSubDevice(CLSID_FakeDetector, &events));
    EXPECT_EQ(detector(0)->GetEvents(), &events);
    EXPECT_EQ(detector(1)->GetEvents(), nullptr);
    EXPECT_TRUE(device->AddSubDevice(CLSID_FakeDetector, &other));
    EXPECT_EQ(detector(1)->GetEvents(), &other);
    EXPECT_FALSE(device->AddSubDevice(CLSID_FakeDetector, &other));  // none left

    // A second module gives a device with unbound channels. Its state stays current to the end of
    // the test, and the fixture's comes back when the block is left.
    FakeModule m2("second-form");
    AFX_MANAGE_STATE(&m2.state);
    FakeDevice* d2 = m2.addDevice(1);
    d2->m_bSecondForm = true;
    // One call now binds both free detectors, but not the PDA, which is another kind. A further
    // call fails because no detector is left without events.
    EXPECT_TRUE(d2->AddSubDevice(CLSID_FakeDetector, &events));
    EXPECT_EQ(d2->GetSubDevice(0, CLSID_FakeDetector)->GetEvents(), &events);
    EXPECT_EQ(d2->GetSubDevice(1, CLSID_FakeDetector)->GetEvents(), &events);
    EXPECT_EQ(d2->GetSubDevice(0, CLSID_FakePDA)->GetEvents(), nullptr);
    EXPECT_FALSE(d2->AddSubDevice(CLSID_FakeDetector, &other));
    // A kind the device has none of and the factory does not make.
    EXPECT_FALSE(d2->AddSubDevice(CLSID_FakeOther, &other));
}

TEST_F(DeviceModel, EventsCarryTheDeviceNumberChannelAndCookie) {
    // Both detectors share one sink, so the channel number in each call is what tells them apart.
    // Only channel 1 fires below, and the cookie is the one set on that channel.
    device->AddSubDevice(CLSID_FakeDetector, &events);
    device->AddSubDevice(CLSID_FakeDetector, &events);
    detector(1)->SetCookie(5);
    detector(1)->FireEvent(2, 3, 4, 1.5, L"remark", 0, 0);
    detector(1)->NotifySignalData(8, 100);
    detector(1)->FireStateChanged(6);
    detector(1)->FireData(12);
    auto calls = events.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "event");
    EXPECT_EQ(calls[0].text, L"remark");
    EXPECT_EQ(calls[1].what, "signal");
    EXPECT_EQ(calls[1].a, 8);
    EXPECT_EQ(calls[1].b, 100);
    EXPECT_EQ(calls[3].what, "data");
    // Checks the identity fields on all four calls, including the state change at index 2, which
    // is not looked at above.
    for (const auto& c : calls) {
        EXPECT_EQ(c.devNo, 1);
        EXPECT_EQ(c.channel, 1);
        EXPECT_EQ(c.cookie, 5);
    }
    // A channel without events fires nothing.
    pda(0)->FireStateChanged(1);
    EXPECT_EQ(events.calls().size(), 4u);
}

// ---- texts -----------------------------------------------------------------------------------

TEST_F(DeviceModel, TextsComeFromTheStationsConfigPass) {
    // GetText works in both directions. An empty string asks for the stored text and fails if
    // there is none; a string with content is stored under the id. Callers must therefore pass an
    // empty string when they only want to read.
    CString text;
    EXPECT_FALSE(device->GetText(nullptr, 10000, text));
    EXPECT_TRUE(text.IsEmpty());
    CString offered = L"Model title";
    EXPECT_TRUE(device->GetText(nullptr, 10000, offered));  // the Config pass hands it in
    CString asked;
    EXPECT_TRUE(device->GetText(nullptr, 10000, asked));
    EXPECT_EQ(asked, CString(L"Model title"));
    // GetTitle reads the same store, and an id without a text gives an empty string instead of a
    // failure.
    EXPECT_EQ(device->GetTitle(10000), CString(L"Model title"));
    EXPECT_EQ(device->GetTitle(10001), CString());
    device->SetText(10001, L"Vendor");
    EXPECT_TRUE(device->GetInfoText(nullptr, 10001, asked));
    EXPECT_EQ(asked, CString(L"Vendor"));
}

// ---- digital I/O -----------------------------------------------------------------------------

TEST_F(DeviceModel, DigitalInputsReachTheBoundKindAndTheCache) {
    // second starts at -1 so that the 0 below shows the call really wrote it.
    long n = 0, second = -1;
    device->GetInputCount(&n);
    EXPECT_EQ(n, 2);
    device->GetOutputCount(&n, &second);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(second, 0);

    device->AddSubDevice(CLSID_FakePDA, &events);
    // Binding needs a channel of the kind, and this device has none of CLSID_FakeOther.
    EXPECT_FALSE(device->BindDigIO(CLSID_FakeOther));
    EXPECT_TRUE(device->BindDigIO(CLSID_FakePDA));
    // One change has two effects: bit 1 of the input cache is set, and the bound PDA channel gets
    // a "start" call with the pin and its new state.
    device->OnInputChanged(1, true);
    // Starts at 9, neither of the valid answers, so a call that returned true without writing
    // would be noticed.
    BYTE v = 9;
    EXPECT_TRUE(device->GetInputValue(1, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(device->GetInputValue(0, &v));
    EXPECT_EQ(v, 0);
    auto calls = events.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "start");
    EXPECT_EQ(calls[0].b, 1);  // pin
    EXPECT_EQ(calls[0].c, 1);  // state

    // Unbinding works only for the kind that is bound, so one kind cannot release another's
    // binding.
    EXPECT_FALSE(device->UnbindDigIO(CLSID_FakeDetector));
    EXPECT_TRUE(device->UnbindDigIO(CLSID_FakePDA));
    device->OnInputChanged(1, false);
    EXPECT_EQ(events.calls().size(), 1u);  // unbound: cache only
    EXPECT_EQ(device->GetCachedInputs(), 0);
    // A pin number outside the range, on either side, and a null destination are refused.
    EXPECT_FALSE(device->GetInputValue(8, &v));
    EXPECT_FALSE(device->GetInputValue(-1, &v));
    EXPECT_FALSE(device->GetInputValue(0, nullptr));
}

// An output that cannot reach the instrument is not reported as set; in
// demo mode no command goes out and the cache follows the station.
TEST_F(DeviceModel, OutputsAreSetOnlyWhereTheyTakeEffect) {
    // No instrument is connected and demo mode is off, so the set fails and the cache must stay as
    // it was.
    EXPECT_FALSE(device->SetOutput(2, 1));
    EXPECT_EQ(device->GetCachedOutputs(), 0);
    SetDemoMode(1);
    // The cache is a bit mask by pin: pin 2 gives 0x04, pin 0 makes it 0x05, and clearing pin 0
    // brings it back to 0x04.
    EXPECT_TRUE(device->SetOutput(2, 1));
    EXPECT_TRUE(device->SetOutput(0, 1));
    EXPECT_TRUE(device->SetOutput(0, 0));
    EXPECT_EQ(device->GetCachedOutputs(), 0x04);
    BYTE v = 0;
    EXPECT_TRUE(device->GetOutputValue(2, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(device->GetInitValue(2, &v));
    EXPECT_EQ(v, 1);
    // Demo mode does not relax the pin range.
    EXPECT_FALSE(device->SetOutput(8, 1));
    SetDemoMode(0);

    // Names and the flag are kept by the device alone, so these calls succeed with demo mode off
    // and no instrument.
    EXPECT_TRUE(device->SetOutputName(1, L"Valve"));
    CString name;
    EXPECT_TRUE(device->GetOutputName(1, name));
    EXPECT_EQ(name, CString(L"Valve"));
    EXPECT_FALSE(device->SetInputName(9, L"x"));
    EXPECT_TRUE(device->SetDigIOFlag(3));
    EXPECT_EQ(device->GetDigIOFlag(), 3);
}

// ---- errors ----------------------------------------------------------------------------------

// A step of the run's start that never reached the instrument is told in the
// run, counted as a run the instrument does not hold whole: at once during
// it, at the run's start when it was lost before; a run that ends first
// leaves nothing owed to the next.
TEST_F(DeviceModel, ALostRunStartStepIsToldInTheRun) {
    // The errors go through the device's sink; the channel itself has no events bound in this
    // test.
    device->SetErrorSink(&errors, 7);
    CSubDevice* channel = detector(0);
    ASSERT_NE(channel, nullptr);
    channel->SetName(L"Detector");
    // Collects the "error" calls afresh each time it is called, so the checks below compare
    // running totals, not what is new since the last check.
    auto told = [&] {
        std::vector<RecordingEvents::Call> found;
        for (const auto& c : events.calls())
            if (c.what == "error") found.push_back(c);
        return found;
    };
    channel->ReportRunStartStepLost(L"autozero");
    EXPECT_TRUE(told().empty()) << "told before the run";
    // The run's start delivers what was held back from before it, as one warning that names the
    // step and the channel. In the recorded call, a is the severity and b the code.
    channel->Start(CONTROL_RUN_START);
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(told()[0].a, kvo::sdk::DeviceLink::kWarningSeverity);
    EXPECT_EQ(told()[0].b, kvo::sdk::DeviceLink::kCodeStateNotSentAgain);
    EXPECT_EQ(told()[0].text, L"The run start's autozero did not reach Detector: the run goes on without it");
    channel->ReportRunStartStepLost(L"autozero");
    EXPECT_EQ(told().size(), 2u) << "during the run: at once";
    // The second start must not repeat either step: both were told already, so the total stays at
    // 2.
    channel->Start(CONTROL_RUN_END);
    channel->Start(CONTROL_RUN_START);
    EXPECT_EQ(told().size(), 2u) << "the next run told again";
    channel->Start(CONTROL_RUN_END);
    // Lost between two runs, so it is held for the next start. The abort comes first and drops it,
    // which leaves the following run with nothing to tell.
    channel->ReportRunStartStepLost(L"autozero");
    channel->Start(CONTROL_RUN_ABORT);
    channel->Start(CONTROL_RUN_START);
    EXPECT_EQ(told().size(), 2u) << "a step lost before a run that ended told in the next";
    channel->Start(CONTROL_RUN_END);
    // Members are destroyed in reverse order, errors before module, so the sink is taken out while
    // both still exist.
    device->SetErrorSink(nullptr, 0);
}

// Three errors are reported: before a sink is set, with one, and after it is removed. Only the
// middle one reaches the sink, while the log receives all three in order.
TEST_F(DeviceModel, DeviceErrorsGoToTheSinkWithItsCookieAndAlwaysToTheLog) {
    kvo::sdk::MessageCapture log;
    device->ReportDeviceError(12, 1043, L"no reply");
    device->SetErrorSink(&errors, 7);
    device->ReportDeviceErrorF(8, 2000, L"lamp %s off after %d h", L"D2", 12);
    // Clears the sink that SetErrorSink installed, since both set the same one. A cookie given
    // with a null sink is not kept: 9 goes in and 0 is read back.
    device->SetErrorEvents(nullptr, 9);
    long cookie = -1;
    EXPECT_EQ(device->GetErrorSink(&cookie), nullptr);
    EXPECT_EQ(cookie, 0);
    device->ReportDeviceError(4, 1, L"after");

    // Only the formatted error arrives, with its arguments filled in and the cookie 7 that was
    // given together with the sink.
    auto calls = events.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "error");
    EXPECT_EQ(calls[0].devNo, 1);
    EXPECT_EQ(calls[0].a, 8);
    EXPECT_EQ(calls[0].b, 2000);
    EXPECT_EQ(calls[0].cookie, 7);
    EXPECT_EQ(calls[0].text, L"lamp D2 off after 12 h");

    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, kvo::sdk::MessageKind::DeviceError);
    EXPECT_EQ(messages[0].code, 1043);
    EXPECT_EQ(messages[0].severity, 12);
    EXPECT_EQ(messages[0].devNo, 1);
    EXPECT_EQ(messages[1].text, L"lamp D2 off after 12 h");
    EXPECT_NE(kvo::sdk::formatRuntimeMessage(messages[0]).find("device-error 1043"), std::string::npos);
}

TEST_F(DeviceModel, AuditLinesAndDeviceMessagesGoToTheLogWithTheirDevice) {
    kvo::sdk::MessageCapture log;
    // An audit line is written by a channel, so its source names that channel beside the device
    // number. A device message comes from the device and carries the code passed in, 13.
    detector(1)->WriteAuditMessage(L"Range was changed from 1 to 2 AU.");
    device->ReportDeviceMessage(13, L"Lamp off");
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, kvo::sdk::MessageKind::Audit);
    EXPECT_EQ(messages[0].code, 3);
    EXPECT_EQ(messages[0].devNo, 1);
    EXPECT_EQ(messages[0].source, L"channel 1");
    EXPECT_EQ(messages[1].kind, kvo::sdk::MessageKind::DeviceMessage);
    EXPECT_EQ(messages[1].code, 13);
    EXPECT_EQ(messages[1].text, L"Lamp off");
}

// ---- run control ---------------------------------------------------------------------------

TEST_F(DeviceModel, RunControlCodesReachEveryChannelMasterFirst) {
    // The channel passed in does not limit or order the work: the start comes in through the PDA,
    // yet both detectors are run before it.
    EXPECT_TRUE(device->Start(pda(0), CONTROL_RUN_START));
    EXPECT_EQ(device->m_Log, (std::vector<std::string>{"det-run:0", "det-run:1", "pda-run:0"}));
    for (CSubDevice* s : {detector(0), detector(1), pda(0)}) EXPECT_TRUE(s->IsAnalysisRunning());
    device->m_Log.clear();
    // Ending the run through another channel than the one that started it still ends it for the
    // PDA too.
    EXPECT_TRUE(device->Start(detector(1), CONTROL_RUN_END));
    EXPECT_FALSE(pda(0)->IsAnalysisRunning());
    EXPECT_TRUE(device->Start(detector(0), CONTROL_INSTRUMENT_CLOSING));
    // The run end added nothing to the log that was cleared above, so these are the closing
    // entries alone: one for each detector and none for the PDA.
    EXPECT_EQ(device->m_Log, (std::vector<std::string>{"close:0", "close:1"}));
    EXPECT_FALSE(device->IsRunning());
    EXPECT_TRUE(device->Start(detector(0), CONTROL_POST_RUN_HOLD));
    // Created only now, so the one assertion counted is that of the null channel.
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(device->Start(nullptr, CONTROL_RUN_START));
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(DeviceModel, RunTimeAndMethodLength) {
    CSubDevice* s = detector(0);
    // Before any run the clock reads 0, and a channel without a set length answers
    // METHOD_FINISHED.
    EXPECT_EQ(s->GetRunTime(), 0.0);
    EXPECT_EQ(s->GetMethodLength(), CSubDevice::METHOD_FINISHED);
    s->SetRunLengthTime(12.5);
    EXPECT_EQ(s->GetMethodLength(), 12.5);
    // Each bad length resets the value to METHOD_FINISHED; the 12.5 set before does not survive.
    // NaN is in the list because every ordered comparison with it is false, so a range check can
    // easily let it through.
    for (double bad : {0.0, -1.0, 9999.9, 1.7976931348623158e+308, std::nan("")}) {
        s->SetRunLengthTime(bad);
        EXPECT_EQ(s->GetMethodLength(), CSubDevice::METHOD_FINISHED) << bad;
    }
    // While a transfer to the instrument runs, the length is "in process".
    EXPECT_TRUE(s->SendMethod(nullptr, false));
    // The fake protocol records the length it sees during the write, the only moment the
    // in-process value can be observed. Once SendMethod returns, the previous answer is back.
    EXPECT_EQ(protocolOf(s)->m_dLengthDuringTransfer, CSubDevice::METHOD_IN_PROCESS);
    EXPECT_EQ(s->GetMethodLength(), CSubDevice::METHOD_FINISHED);
    s->Start(CONTROL_RUN_START);
    // Time passes between the start and the reading, so only bounds can be checked: not negative,
    // and small right after the start.
    EXPECT_GE(s->GetRunTime(), 0.0);
    EXPECT_LT(s->GetRunTime(), 1.0);
}

// ---- methods -----------------------------------------------------------------------------

TEST_F(DeviceModel, SetMethodLoadsTheCurrentOrNextMethodAndKeepsTheOldOnABadNode) {
    CSubDevice* s = detector(0);
    CKeyNode node(L"method");
    node.SetValue(L"Rate", 25.0);
    node.SetValue(L"Range", 3.0);
    EXPECT_TRUE(s->SetMethod(&node, SET_METHOD_CURRENT));
    // Kept for the rest of the test: the checks below read through this pointer to show that
    // neither a refused node nor a next method alters the current one.
    auto* current = static_cast<FakePool*>(s->GetMethod());
    EXPECT_EQ(static_cast<FakeSpecific*>(current->GetSpecific())->m_dRange, 3.0);
    // The common part is the device's shared one: every channel sees the rate.
    EXPECT_EQ(static_cast<FakeCommon*>(detector(1)->GetMethod()->GetCommon())->m_dRate, 25.0);

    CKeyNode bad(L"method");
    bad.SetValue(L"Rate", 99.0);  // no "Range": the pool refuses it
    // The node does hold a rate, 99, but its missing range makes the whole load fail. The rate
    // must stay 25, as a half-loaded method would also change the part shared with the other
    // channels.
    EXPECT_FALSE(s->SetMethod(&bad, SET_METHOD_CURRENT_EX));
    EXPECT_EQ(static_cast<FakeCommon*>(current->GetCommon())->m_dRate, 25.0);
    // Modes outside the known ones are refused even with a good node.
    EXPECT_FALSE(s->SetMethod(&node, 0));
    EXPECT_FALSE(s->SetMethod(&node, 3));
    EXPECT_FALSE(s->SetMethod(nullptr, SET_METHOD_CURRENT));

    // The next method does not exist until one is loaded. Loading range 4 into it leaves the
    // current method at 3, so the two must not share their specific part.
    node.SetValue(L"Range", 4.0);
    EXPECT_EQ(s->GetNextMethod(), nullptr);
    EXPECT_TRUE(s->SetMethod(&node, SET_METHOD_NEXT));
    ASSERT_NE(s->GetNextMethod(), nullptr);
    EXPECT_EQ(static_cast<FakeSpecific*>(s->GetNextMethod()->GetSpecific())->m_dRange, 4.0);
    EXPECT_EQ(static_cast<FakeSpecific*>(current->GetSpecific())->m_dRange, 3.0);

    // Saving writes the current method, not the next: the range read back is 3, although 4 was
    // loaded last.
    CKeyNode out(L"out");
    EXPECT_TRUE(s->GetMethod(&out));
    double range = 0;
    EXPECT_TRUE(out.GetValue(L"Range", range));
    EXPECT_EQ(range, 3.0);
    EXPECT_FALSE(s->GetMethod(static_cast<CKeyNode*>(nullptr)));
}

TEST_F(DeviceModel, MethodTransferGoesThroughTheProtocolInDemoModeToo) {
    CSubDevice* s = detector(0);
    FakeSubProtocol* p = protocolOf(s);
    // A null method stands for the channel's own current one, which is the pointer the protocol
    // receives.
    EXPECT_TRUE(s->SendMethod(nullptr, false));
    EXPECT_EQ(p->m_nWrites, 1);
    EXPECT_TRUE(p->m_bLastMaster);
    EXPECT_EQ(p->m_pLastMethod, s->GetMethod());
    EXPECT_TRUE(s->LoadMethod(nullptr, false));
    EXPECT_EQ(p->m_nReads, 1);
    EXPECT_TRUE(s->TestConnection());
    // Only detector 0's protocol stops answering. Detector 1 still sends through its own, and is
    // reported to it as not the master.
    p->m_bAnswer = false;
    EXPECT_TRUE(detector(1)->SendMethod(nullptr, false));
    EXPECT_FALSE(protocolOf(detector(1))->m_bLastMaster);
    EXPECT_FALSE(s->SendMethod(nullptr, false));
    EXPECT_FALSE(s->TestConnection());
    // Demo mode: the protocol simulates its instrument with the method and
    // its answer counts; the identification is not asked.
    SetDemoMode(2);
    EXPECT_FALSE(s->SendMethod(nullptr, false));
    p->m_bAnswer = true;
    EXPECT_TRUE(s->SendMethod(nullptr, false));
    // Failed writes count too: one at the top, one refused outside demo mode, then one refused and
    // one accepted in it. Detector 1's write went to its own protocol.
    EXPECT_EQ(p->m_nWrites, 4);
    p->m_bAnswer = false;
    // The protocol would answer no here, so success shows that demo mode does not ask it.
    EXPECT_TRUE(s->TestConnection());
    SetDemoMode(0);
}

// ---- configuration -----------------------------------------------------------------------

TEST_F(DeviceModel, ApplyConfigChangesChannelsAndBindsTheStationsEvents) {
    // Binds channel 0 before the change, so the test can follow one bound channel through growing
    // and shrinking.
    device->AddSubDevice(CLSID_FakeDetector, &events);
    CSubDevice* first = detector(0);
    // The device starts with 2 detectors and 1 PDA. Asking for 4 and 1 should add detectors 2 and
    // 3 and leave the rest alone.
    FakeRWConfig wanted;
    wanted.m_nDetectors = 4;
    wanted.m_nPDAs = 1;
    CKeyNode node(L"cfg");
    wanted.Save(&node);
    EXPECT_TRUE(device->ApplyConfig(CLSID_FakeDetector, &events, &node, false));
    EXPECT_EQ(device->ChannelCount(CLSID_FakeDetector), 4);
    EXPECT_EQ(detector(0), first);  // kept, not made again
    EXPECT_EQ(detector(3)->GetChannelNo(), 3);
    // A channel made by the change is bound to the events passed in, without a separate
    // AddSubDevice call.
    EXPECT_EQ(detector(3)->GetEvents(), &events);
    EXPECT_EQ(device->GetFakeConfig()->m_nDetectors, 4);

    // Shrinking takes channels from the upper end, so channel 0 remains the same object. It is the
    // only channel pointer the test holds across the changes.
    wanted.m_nDetectors = 1;
    EXPECT_TRUE(device->ApplyConfig(CLSID_FakeDetector, &events, &wanted, true));
    EXPECT_EQ(device->ChannelCount(CLSID_FakeDetector), 1);
    EXPECT_EQ(detector(0), first);
    EXPECT_EQ(device->ChannelCount(CLSID_FakePDA), 1);

    // The other kinds follow the configuration too, whichever object
    // applies it: the PDA goes, and comes back when it is asked for again.
    wanted.m_nPDAs = 0;
    EXPECT_TRUE(device->ApplyConfig(CLSID_FakeDetector, &events, &wanted, true));
    EXPECT_EQ(device->ChannelCount(CLSID_FakePDA), 0);
    EXPECT_EQ(detector(0), first);
    wanted.m_nPDAs = 1;
    EXPECT_TRUE(device->ApplyConfig(CLSID_FakeDetector, &events, &wanted, true));
    EXPECT_EQ(device->ChannelCount(CLSID_FakePDA), 1);
    EXPECT_EQ(device->GetSubDevice(0, CLSID_FakePDA)->GetEvents(), nullptr);  // its own object binds it

    // Equal: nothing changes, the configuration object stays.
    CRWConfig* before = device->GetRWConfig();
    EXPECT_TRUE(device->ApplyConfig(CLSID_FakeDetector, &events, &wanted, true));
    EXPECT_EQ(device->GetRWConfig(), before);

    // A node the module cannot load changes nothing.
    CKeyNode bad(L"cfg");
    // One PDA was accepted above, so the 99 detectors are what makes this node fail to load.
    bad.SetValue(L"Detectors", 99L);
    bad.SetValue(L"PDAs", 1L);
    EXPECT_FALSE(device->ApplyConfig(CLSID_FakeDetector, &events, &bad, false));
    EXPECT_EQ(device->GetRWConfig(), before);
    EXPECT_EQ(device->ChannelCount(CLSID_FakeDetector), 1);
    EXPECT_FALSE(device->ApplyConfig(CLSID_FakeDetector, &events, static_cast<CKeyNode*>(nullptr), false));

    // Round trip: the configuration is saved under the child "RWConfig" and loaded into a fresh
    // object, which must show the single detector applied last, not the refused 99.
    CKeyNode saved(L"saved");
    EXPECT_TRUE(device->SaveConfig(0, &saved, false));
    FakeRWConfig back;
    EXPECT_TRUE(back.LoadChild(L"RWConfig", &saved));
    EXPECT_EQ(back.m_nDetectors, 1);
}

TEST_F(DeviceModel, CommSettingsFromTheStationReplaceThePipeSettingsOnlyWhenTheyLoad) {
    EXPECT_TRUE(device->CanSetCommConfig());
    // A marker outside the pipe settings, to show that the station's node replaces those and
    // nothing else.
    device->GetFakeConfig()->m_strTitle = L"kept";
    CKeyNode com(L"com");
    CTCPPipeConfig tcp;
    tcp.SetAddress(127, 0, 0, 77, 5000);
    // The settings are looked for in this nesting: the node given, its child COMM, then Pipe0. A
    // node without COMM is refused further down.
    tcp.SaveChild(L"Pipe0", com.AddChild(L"COMM"));
    EXPECT_TRUE(device->SetCommConfig(&com));
    EXPECT_EQ(device->GetFakeConfig()->m_Tcp.GetAddressText(), CString(L"127.0.0.77:5000"));
    EXPECT_EQ(device->GetFakeConfig()->m_strTitle, CString(L"kept"));  // the rest of the settings stay

    // 70000 is above 65535, the highest port number TCP has, so the load fails. The port must
    // still be 5000 afterwards: the new settings are taken over only after they have loaded whole.
    com.FindChild(L"COMM")->FindChild(L"Pipe0")->SetValue(L"IPPort", 70000L);
    EXPECT_FALSE(device->SetCommConfig(&com));
    EXPECT_EQ(device->GetFakeConfig()->m_Tcp.GetPort(), 5000);
    CKeyNode empty(L"com");
    EXPECT_FALSE(device->SetCommConfig(&empty));
    EXPECT_FALSE(device->SetCommConfig(nullptr));
}

// ---- bound controls ------------------------------------------------------------------------

TEST_F(DeviceModel, StateNoticesArePostedOncePerWindowUntilTaken) {
    // The windows serve only as message targets and are never shown. The test runs no message
    // loop, so a notice stays queued until PeekMessageW removes it.
    HWND a = CreateWindowExW(0, L"STATIC", L"a", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExW(0, L"STATIC", L"b", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(a && b);
    // Only the addresses matter: each identifies one attached control, and detaching goes by that
    // address.
    int marker1 = 0, marker2 = 0;
    CSubDevice* s = detector(0);
    s->AttachProperty(a, &marker1, CSubDevice::CONTROL_PROPERTY);
    s->AttachProperty(b, &marker2, CSubDevice::CONTROL_MONITOR);
    EXPECT_EQ(s->GetAttachedCount(), 2);
    // Two changes in a row leave one message per window. It carries the first value, 3, and the 4
    // is not posted, so a receiver should read the current state from the channel instead of
    // relying on wParam.
    s->NotifyStateChanged(3);
    s->NotifyStateChanged(4);
    EXPECT_TRUE(kvo::user::isMessageQueued(a, WM_KVO_STATE_CHANGED));
    MSG msg;
    int forA = 0;
    // The filter on window a leaves b's message in the queue, which the checks after the loop rely
    // on.
    while (PeekMessageW(&msg, a, WM_KVO_STATE_CHANGED, WM_KVO_STATE_CHANGED, PM_REMOVE)) {
        ++forA;
        EXPECT_EQ(msg.wParam, 3u);
    }
    EXPECT_EQ(forA, 1);
    EXPECT_FALSE(kvo::user::isMessageQueued(a, WM_KVO_STATE_CHANGED));
    EXPECT_TRUE(kvo::user::isMessageQueued(b, WM_KVO_STATE_CHANGED));
    // Taken: the next change posts again; b still has its one.
    s->DetachProperty(&marker2, CSubDevice::CONTROL_MONITOR);
    // Only a is still attached, so only it gets the 5. Detaching b stops new notices but does not
    // withdraw the one already queued.
    s->NotifyStateChanged(5);
    int count = 0;
    while (PeekMessageW(&msg, nullptr, WM_KVO_STATE_CHANGED, WM_KVO_STATE_CHANGED, PM_REMOVE)) ++count;
    EXPECT_EQ(count, 2);  // one for a (5), the old one for b
    // a is destroyed while still attached, so the next notice has to cope with a window handle
    // that no longer exists.
    DestroyWindow(a);
    DestroyWindow(b);
    s->NotifyStateChanged(6);  // a gone: nothing to post to, nothing breaks
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_KVO_STATE_CHANGED, WM_KVO_STATE_CHANGED, PM_REMOVE));
}

}  // namespace
