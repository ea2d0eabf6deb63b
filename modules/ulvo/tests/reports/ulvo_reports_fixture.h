// The Ulvo report and scan tests' instrument: the module's device talks
// through the runtime's send-and-wait and the module's frame layer to the
// simulator's Ulvo model, in process (every request frame goes to
// UlvoModel::answer), or to the wire peer's script where a test needs a
// reply the simulator never gives. Communication is stopped, so every
// exchange runs on the test's thread as the dialogs run them on theirs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "InfoItemList.h"
#include "SubDevice.h"
#include "UlvoReportProtocol.h"
#include "Ulvo_Detector/Ulvo_DetectorState.h"
#include "kvo/sim/ulvo_model.h"
#include "ulvo_wire_peer.h"

namespace ulvo_reports {

using namespace std::chrono_literals;
using ulvo_wire::Bytes;

// The detector subdevice the information report names; it does nothing.
class UlvoReportsDetector : public CSubDevice {
public:
    const GUID* GetCLSID() const override { return &GUID_NULL; }
};

class UlvoReportsTest : public ::testing::Test {
protected:
    explicit UlvoReportsTest(kvo::sim::ulvo::Options options = UlvoReportsOptions())
        : m_Scope(m_Module.State()), m_Model(options, kvo::sim::Clock::now() - 60s) {
        UseSimulator();
        // The reports read the identity the connection stored.
        EXPECT_TRUE(m_Module.Device()->m_Protocol.Connect(nullptr)) << "identification";
        Peer().seen.clear();
    }

    // Lamps lit and ready at once; scans finish at once.
    static kvo::sim::ulvo::Options UlvoReportsOptions() {
        kvo::sim::ulvo::Options o;
        o.lampInit = 0ms;
        o.scan = 0ms;
        o.setWavelength = 0ms;
        return o;
    }

    void UseSimulator() {
        Peer().forward = [this](const Bytes& request) {
            std::optional<kvo::sim::Bytes> answer = m_Model.answer(request, kvo::sim::Clock::now());
            return answer ? Bytes(answer->begin(), answer->end()) : Bytes{};
        };
    }
    // The wire peer's script answers from now on.
    void UseScript() { Peer().forward = nullptr; }

    ulvo_wire::UlvoPeer& Peer() { return m_Module.Peer(); }
    CDevice* Device() { return m_Module.Device(); }

    ulvo_wire::UlvoWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    kvo::sim::UlvoModel m_Model;
};

// Big-endian words into a reply under construction.
inline void UlvoPut16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<BYTE>(v >> 8);
    b[at + 1] = static_cast<BYTE>(v);
}
inline void UlvoPut32(Bytes& b, size_t at, unsigned v) {
    UlvoPut16(b, at, v >> 16);
    UlvoPut16(b, at + 2, v & 0xFFFF);
}

// The value of the first line named `name` after heading `heading` (any
// heading when null); "<missing>" when there is none.
inline std::wstring UlvoLine(const InfoItemList& list, const wchar_t* name, const wchar_t* heading = nullptr) {
    bool inSection = heading == nullptr;
    for (const InfoItem& item : list) {
        if (item.IsHeader()) {
            if (heading) inSection = item.GetValue() == heading;
            continue;
        }
        if (inSection && item.GetName() == name) return item.GetValue().GetString();
    }
    return L"<missing>";
}

}  // namespace ulvo_reports
