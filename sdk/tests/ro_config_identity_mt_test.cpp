// An instrument identified again on its connecting thread while the
// station's thread reads the record under the device's lock (a method
// check reading the firmware): the texts are stored under that lock, so the
// reader sees one identity or the other, never a text being written.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ROConfigIdentity.h"
#include "afxmt.h"

namespace {

TEST(ROConfigIdentityThreads, AnIdentityIsStoredUnderTheDevicesLock) {
    CROConfigIdentity record;
    CCriticalSection deviceLock;
    std::atomic<bool> done{false};
    std::thread connecting([&] {
        for (int i = 0; i < 2000; ++i) {
            const bool odd = i % 2 != 0;
            ASSERT_TRUE(record.TakeIdentity(
                [odd](CString* name, CString* model, CString* serial, CString* fw, CString* date, CString* aSpec,
                      CString* uSpec) {
                    *name = L"FC";
                    *model = odd ? L"A" : L"B";
                    *serial = L"SN1";
                    *fw = odd ? L"1.17" : L"2.00.3";
                    *date = L"2026-01-01";
                    *aSpec = L"";
                    *uSpec = L"";
                    return true;
                },
                &deviceLock));
        }
        done = true;
    });
    int reads = 0;
    while (!done.load()) {
        CSingleLock lock(&deviceLock, TRUE);
        const LONG firmware = record.GetFWNumber();
        EXPECT_TRUE(firmware == 0 || firmware == 117 || firmware == 2003) << firmware;
        ++reads;
    }
    connecting.join();
    EXPECT_EQ(record.GetFWNumber(), 117);
    EXPECT_GT(reads, 0);
}

}  // namespace
