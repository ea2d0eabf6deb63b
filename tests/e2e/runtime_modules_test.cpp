// Two module libraries on the framework in one process, each with its own
// device model and factory: each module finds only its own devices, keeps
// its own demo setting, and turns a runtime exception thrown in its device
// model into E_FAIL at its own COM entry, with the exception's text shown
// and recorded.
#include <memory>
#include <string>

#include <atlbase.h>

#include "KvoHost_h.h"
#include "RuntimeFixtureIds.h"
#include "e2e_support.h"
#include "kvo/sdk/messages.h"
#include "kvo/station/module.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace kvo::e2e {
namespace {

using station::Module;

const std::string kRuntimeA = KVO_TEST_RUNTIME_A;
const std::string kRuntimeB = KVO_TEST_RUNTIME_B;

// One loaded module and its detector object.
struct Loaded {
    std::unique_ptr<Module> module;
    IDetector* detector = nullptr;

    Loaded(const std::string& path, REFCLSID clsid) : module(Module::load(path)) {
        const HRESULT hr = module->createInstance(clsid, IID_IDetector, &detector);
        if (FAILED(hr) || !detector) throw std::runtime_error("no detector from " + path);
    }
    ~Loaded() {
        if (detector) detector->Release();
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    bool isDev(long devNo) const {
        SHORT value = -1;
        EXPECT_EQ(detector->get_IsDev(devNo, &value), S_OK);
        return value != 0;
    }
    long channels(long devNo) const {
        LONG value = -1;
        return detector->get_ChannelCount(devNo, &value) == S_OK ? value : -1;
    }
    std::wstring channelName(long devNo, long channel) const {
        BSTR name = nullptr;
        if (detector->GetChannelName(devNo, channel, &name) != S_OK) return L"<none>";
        std::wstring text = bstrText(name);
        SysFreeString(name);
        return text;
    }
    long demo() const {
        LONG value = -1;
        EXPECT_EQ(detector->GetDemo(&value), S_OK);
        return value;
    }
};

class RuntimeModules : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        kvo::user::clearMessageBoxLog();
        a = std::make_unique<Loaded>(kRuntimeA, CLSID_RuntimeDetectorA);
        b = std::make_unique<Loaded>(kRuntimeB, CLSID_RuntimeDetectorB);
    }
    void TearDown() override {
        b.reset();
        a.reset();
        E2eTest::TearDown();
    }
    std::unique_ptr<Loaded> a, b;
};

// The same device number in both modules names two devices, each made by
// its own module's factory; a device of one module is not seen by the
// other, and deleting it leaves the other's.
TEST_F(RuntimeModules, EachModuleFindsOnlyItsOwnDevices) {
    ASSERT_EQ(a->detector->AddDev(1, -2), S_OK);
    EXPECT_FALSE(b->isDev(1)) << "A's device 1 is not B's";
    ASSERT_EQ(b->detector->AddDev(1, -2), S_OK);
    ASSERT_EQ(a->detector->AddDev(2, -2), S_OK);

    EXPECT_EQ(a->channels(1), kAlphaChannels);
    EXPECT_EQ(b->channels(1), kBetaChannels);
    EXPECT_EQ(a->channelName(1, 0), kAlphaChannelName);
    EXPECT_EQ(b->channelName(1, 1), kBetaChannelName);
    EXPECT_EQ(a->channelName(1, 1), L"<none>") << "A's device has one channel";
    LONG indivisible = 0;
    ASSERT_EQ(a->detector->GetIndivisible(&indivisible), S_OK);
    EXPECT_EQ(indivisible, 1);
    ASSERT_EQ(b->detector->GetIndivisible(&indivisible), S_OK);
    EXPECT_EQ(indivisible, 3);

    EXPECT_TRUE(a->isDev(2));
    EXPECT_FALSE(b->isDev(2));
    EXPECT_EQ(b->detector->DelDev(2), E_INVALIDARG) << "B cannot delete A's device";
    EXPECT_TRUE(a->isDev(2));

    ASSERT_EQ(a->detector->DelDev(1), S_OK);
    EXPECT_FALSE(a->isDev(1));
    EXPECT_TRUE(b->isDev(1)) << "B's device 1 stays";
    EXPECT_EQ(b->channels(1), kBetaChannels);
}

// Demo mode is a module's own: turning it on in A reaches A's devices only
// (a connection test answers from the demo there), and B stays real.
TEST_F(RuntimeModules, DemoModeIsPerModule) {
    ASSERT_EQ(a->detector->AddDev(1, -2), S_OK);
    ASSERT_EQ(b->detector->AddDev(1, -2), S_OK);
    EXPECT_EQ(a->detector->TestConnect(1, 0), E_FAIL) << "no instrument behind either";
    EXPECT_EQ(b->detector->TestConnect(1, 0), E_FAIL);

    CComBSTR root(L"KvoRoot");
    ASSERT_EQ(a->detector->SetDemo(1, root), S_OK);
    EXPECT_EQ(a->demo(), 1);
    EXPECT_EQ(b->demo(), 0);
    EXPECT_EQ(a->detector->TestConnect(1, 0), S_OK);
    EXPECT_EQ(b->detector->TestConnect(1, 0), E_FAIL);

    ASSERT_EQ(b->detector->SetDemo(1, root), S_OK);
    ASSERT_EQ(a->detector->SetDemo(0, root), S_OK);
    EXPECT_EQ(a->demo(), 0);
    EXPECT_EQ(b->demo(), 1);
    EXPECT_EQ(a->detector->TestConnect(1, 0), E_FAIL);
    EXPECT_EQ(b->detector->TestConnect(1, 0), S_OK);
    ASSERT_EQ(b->detector->SetDemo(0, root), S_OK);
}

// A runtime exception thrown in A's device model ends at A's COM entry as
// E_FAIL: its information goes to the runtime's message log and its text
// to the user; B's device model, asked the same, answers normally.
TEST_F(RuntimeModules, RuntimeExceptionInOneModuleEndsAtItsOwnEntry) {
    ASSERT_EQ(a->detector->AddDev(1, -2), S_OK);
    ASSERT_EQ(b->detector->AddDev(1, -2), S_OK);
    kvo::sdk::MessageCapture log;
    kvo::user::drive::Script answers;
    answers.answer(IDOK);

    EXPECT_EQ(a->detector->SetRange(1, 0, 5.0), E_FAIL);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, kAlphaRangeError);
    EXPECT_NE(messages[0].text.find(kAlphaRangeText), std::wstring::npos);
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_NE(kvo::user::messageBoxLog()[0].text.find(kAlphaRangeText), std::wstring::npos);

    EXPECT_EQ(b->detector->SetRange(1, 0, 5.0), S_OK);
    double range = 0;
    EXPECT_EQ(b->detector->GetRange(1, 0, &range), S_OK);
    EXPECT_EQ(range, 5.0);
    EXPECT_EQ(log.messages().size(), 1u) << "nothing more was reported";

    // A keeps working after the exception.
    EXPECT_EQ(a->channels(1), kAlphaChannels);
}

}  // namespace
}  // namespace kvo::e2e
