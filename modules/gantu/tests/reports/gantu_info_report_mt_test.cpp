// The information report while a reconnection stores the pump's identity and
// limits on the polling thread: the report takes each record whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "GantuReportProtocol.h"
#include "gantu_wire_peer.h"

namespace {

using namespace gantu_wire;

std::wstring Line(const InfoItemList& list, const wchar_t* name) {
    for (const InfoItem& item : list)
        if (item.GetName() == name) return item.GetValue().GetString();
    return L"<missing>";
}

TEST(GantuInfoReportThreads, TheReportTakesTheIdentityAndTheLimitsWhole) {
    GantuWireModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    module.SetFirmware(L"5.64");
    module.Peer().replies[0x120] = Bytes(36, 0);
    // Two pumps' records, each stored whole under the device's lock as the
    // identification does.
    const PumpLimits small{10.0, 1.0, 11.0, 40.0, 0.1, 2.0, 0.1, 5.0};
    const PumpLimits large{50.0, 5.0, 55.0, 60.0, 0.5, 6.0, 0.5, 9.0};
    module.RO()->m_Limits = small;
    std::atomic<bool> done{false};
    std::thread identification([&] {
        for (int i = 0; !done; ++i) {
            CSingleLock lock(module.Device()->GetLock(), TRUE);
            module.RO()->SetUSpec(i % 2 ? L"a user text long enough to be kept on the heap" : L"short");
            module.RO()->m_Limits = i % 2 ? large : small;
        }
    });
    for (int round = 0; round < 20; ++round) {
        CGantuReportProtocol protocol(module.Channel());
        InfoItemList list;
        protocol.BuildInfoReport(list);
        const std::wstring maxFlow = Line(list, L"MaxFlow"), maxPressure = Line(list, L"MaxPressure");
        EXPECT_TRUE((maxFlow == L"10 ml/min" && maxPressure == L"40 MPa") ||
                    (maxFlow == L"50 ml/min" && maxPressure == L"60 MPa"))
            << CStringA(maxFlow.c_str()).GetString() << " " << CStringA(maxPressure.c_str()).GetString();
    }
    done = true;
    identification.join();
}

}  // namespace
