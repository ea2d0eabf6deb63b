// A device removed by the station on one thread while another thread's
// calls use it: each call holds the device for its duration, so it sees
// the device whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "com_fixture.h"
#include "kvo/base/assert.h"

namespace {

TEST(SubdeviceObjectThreads, CallsRacingDelDevSeeTheDeviceWholeOrNotAtAll) {
    comtest::ComModule module;
    kvo::base::AssertCapture asserts;  // missing-channel reports are expected
    CComObject<comtest::COMTest_Detector>* object = nullptr;
    ASSERT_EQ(CComObject<comtest::COMTest_Detector>::CreateInstance(&object), S_OK);
    IDetector* detector = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&detector)), S_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> seen{0};
    std::thread caller([&] {
        while (!stop.load()) {
            double range = 0;
            HRESULT hr = detector->GetRange(1, 0, &range);
            if (hr == S_OK) {
                ++seen;
                if (range != 2.0) ++bad;
            } else if (hr != E_INVALIDARG) {
                ++bad;
            }
            LONG count = 0;
            hr = detector->get_ChannelCount(1, &count);
            if (hr != S_OK && hr != E_INVALIDARG) ++bad;
            if (hr == S_OK && count != 2) ++bad;
        }
    });
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(detector->AddDev(1, -2), S_OK);
        EXPECT_EQ(detector->DelDev(1), S_OK);
    }
    EXPECT_EQ(detector->AddDev(1, -2), S_OK);
    while (seen.load() == 0) std::this_thread::yield();
    stop = true;
    caller.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(seen.load(), 0);
    detector->Release();
}

}  // namespace

namespace {

// The device the station's AddDev makes, as the module's code finds it;
// null when AddDev fails.
CDevice* addDevice(IDetector* detector, long devNo) {
    if (detector->AddDev(devNo, -2) != S_OK) return nullptr;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FindDevice(devNo);
}

// Whether another thread could take the device's lock now.
bool lockFreeForOthers(CDevice* device) {
    bool free = false;
    std::thread probe([&] {
        CSyncObject* lock = device->GetLock();
        free = lock->Lock(0) != FALSE;
        if (free) lock->Unlock();
    });
    probe.join();
    return free;
}

// The apply calls and SetInfoHandle run under the device's lock, and give
// it back when the subdevice refuses or throws.
TEST(SubdeviceObjectThreads, ItemAppliesHoldTheDeviceLockForTheOneCall) {
    comtest::ComModule module;
    kvo::base::AssertCapture asserts;
    CComObject<comtest::COMTest_Detector>* object = nullptr;
    ASSERT_EQ(CComObject<comtest::COMTest_Detector>::CreateInstance(&object), S_OK);
    IInfo* info = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info)), S_OK);
    IDetector* detector = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&detector)), S_OK);
    CDevice* device = addDevice(detector, 1);
    ASSERT_NE(device, nullptr);

    std::vector<std::pair<std::string, bool>> seen;  // call, lock free for others during it
    module.script.during = [&](const std::string& op) { seen.emplace_back(op, lockFreeForOthers(device)); };
    struct Call {
        std::function<HRESULT()> call;
        bool locked;
    };
    const std::vector<Call> calls = {
        {[&] { return info->ApplyItem1(1, 0, 1, 2, 3); }, true},
        {[&] { return info->ApplyItem2(1, 0, 1, 2, 3, 4); }, true},
        {[&] { return info->ApplyItem3(1, 0, 1, 2, 3); }, true},
        {[&] { return info->ApplyItem4(1, 0, 1, 2.0, 3, 4, 5); }, true},
        {[&] { return info->SetInfoHandle(1, 0, 9); }, true},
        {[&] { return info->TestItem1(1, 0, 1); }, false},
    };
    for (comtest::Outcome outcome : {comtest::Outcome::Yes, comtest::Outcome::No, comtest::Outcome::ThrowOther}) {
        module.script.outcome = outcome;
        for (const Call& c : calls) {
            seen.clear();
            c.call();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].second, !c.locked) << seen[0].first;
            EXPECT_TRUE(lockFreeForOthers(device)) << seen[0].first << " gave the lock back";
        }
    }
    module.script.during = nullptr;
    detector->Release();
    info->Release();
}

// The station's GetConfig on its thread while the link's thread rewrites the
// read-only record under the device lock, as the identification does: the
// saved record is always one whole write, never a mix (and the thread
// sanitizer sees no race).
TEST(SubdeviceObjectThreads, GetConfigReadsTheReadOnlyRecordWhileTheLinkRewritesIt) {
    comtest::ComModule module;
    CComObject<comtest::COMTest_Detector>* object = nullptr;
    ASSERT_EQ(CComObject<comtest::COMTest_Detector>::CreateInstance(&object), S_OK);
    IDetector* detector = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&detector)), S_OK);
    CDevice* device = addDevice(detector, 1);
    ASSERT_NE(device, nullptr);
    auto* ro = dynamic_cast<kvo::sdk::test::FakeROConfig*>(device->GetROConfig());
    ASSERT_NE(ro, nullptr);

    const CString serials[2] = {CString(L"SERIAL-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), CString(L"S-B")};
    {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->m_strSerial = serials[0];
    }
    std::atomic<bool> stop{false};
    std::thread link([&] {
        for (int i = 1; !stop.load(); ++i) {
            CSingleLock lock(device->GetLock(), TRUE);
            ro->m_strSerial = serials[i % 2];
        }
    });
    int whole = 0;
    for (int i = 0; i < 300; ++i) {
        CKeyNode out;
        LONG form = -1;
        ASSERT_EQ(detector->GetConfig(1, reinterpret_cast<BYTE*>(&out), &form), S_OK);
        CKeyNode* saved = out.FindChild(L"ROConfig");
        ASSERT_NE(saved, nullptr);
        CString serial;
        ASSERT_TRUE(saved->GetValue(L"Serial", serial));
        if (serial == serials[0] || serial == serials[1]) ++whole;
    }
    stop = true;
    link.join();
    EXPECT_EQ(whole, 300);
    detector->Release();
}

}  // namespace
