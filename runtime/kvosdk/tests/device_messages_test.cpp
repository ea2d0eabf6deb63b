// Operator messages and subdevice events reported by string id: the text
// comes from the resource chain, formatted, and reaches the runtime's
// message log once per report, in the order written.
#include <gtest/gtest.h>

#include "Messages.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

// Checks one logged message field by field. The device number is fixed at 4 because the fixture
// adds its only device under that number, so a test that adds another device needs its own check.
void expectMessage(const kvo::sdk::RuntimeMessage& m, kvo::sdk::MessageKind kind, long code, const wchar_t* text) {
    EXPECT_EQ(m.kind, kind);
    EXPECT_EQ(m.code, code);
    EXPECT_EQ(m.devNo, 4);
    EXPECT_EQ(m.text, text);
}

// Gives each test a module with device 4 registered and the module's state current. asserts counts
// from construction on, so a test can state at its end how many assertions its calls raised.
class DeviceMessages : public ::testing::Test {
protected:
    // module has to be declared before scope, since scope takes the address of its state;
    // destruction runs the other way and restores the previous state while the module still
    // exists. EXPECT_NE is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    DeviceMessages() : module("messages"), scope(&module.state) {
        device = module.addDevice(4);
        EXPECT_NE(device, nullptr);
    }
    CSubDevice* detector() { return device->GetSubDevice(0, CLSID_FakeDetector); }

    FakeModule module;
    AFX_MAINTAIN_STATE2 scope;
    FakeDevice* device = nullptr;
    kvo::base::AssertCapture asserts;
};

// The second argument group differs on purpose: one report hands over a CString, the other two
// plain strings. The code in the log is the 13 passed first, not the string id 8149 or 2225.
TEST_F(DeviceMessages, DeviceMessageIsFormattedAndLoggedInOrder) {
    kvo::sdk::MessageCapture log;
    {
        KvoDeviceMessage message(device);
        EXPECT_TRUE(message.Report(13, 0, 0, 8149, CString(L"Detector")));
        EXPECT_EQ(message.GetText(), CString(L"Get Method from Detector"));
        EXPECT_TRUE(message.Report(13, 0, 0, 2225, L"Tavra", L"Detector Method"));
    }
    // The message object is already gone here, so a count of two also shows that destroying it
    // logs nothing more.
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    expectMessage(messages[0], kvo::sdk::MessageKind::DeviceMessage, 13, L"Get Method from Detector");
    expectMessage(messages[1], kvo::sdk::MessageKind::DeviceMessage, 13, L"Tavra - Detector Method");
    EXPECT_EQ(asserts.count(), 0u);
}

// A null device and a string id that cannot be found each make Report return false, write nothing
// and raise one assertion, hence the count of two.
TEST_F(DeviceMessages, NothingIsReportedWithoutDeviceOrString) {
    kvo::sdk::MessageCapture log;
    KvoDeviceMessage noDevice(nullptr);
    EXPECT_FALSE(noDevice.Report(13, 0, 0, 8149, L"x"));
    KvoDeviceMessage missing(device);
    EXPECT_FALSE(missing.Report(13, 0, 0, 59998u));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(asserts.count(), 2u);
}

// Unlike the device messages above, these entries carry the string id as their code: 131 and 8212,
// not the leading 3. The null subdevice is refused with one assertion and adds no entry.
TEST_F(DeviceMessages, SubdeviceEventsByStringId) {
    kvo::sdk::MessageCapture log;
    ASSERT_NE(detector(), nullptr);
    EXPECT_TRUE(KvoReportSubDeviceEvent(detector(), 3, 0, 0, 131));
    EXPECT_TRUE(KvoReportSubDeviceMessage(detector(), 3, 8212));
    EXPECT_FALSE(KvoReportSubDeviceEvent(nullptr, 3, 0, 0, 131));
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    expectMessage(messages[0], kvo::sdk::MessageKind::SubDeviceEvent, 131, L"Detector");
    expectMessage(messages[1], kvo::sdk::MessageKind::SubDeviceEvent, 8212, L"Collecting");
    EXPECT_EQ(asserts.count(), 1u);
}

}  // namespace
