// The pump layer's run pump: the operator actions its monitor files - kind
// 5 while a run keeps the pump busy, else 3, with the auxiliary pump's text
// when the pump serves as one.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "LCRunPump.h"
#include "LCState.h"
#include "kvo/sdk/messages.h"

namespace {

class ManualActionPump : public CLCRunPump {
public:
    ManualActionPump() { m_pState = new CLCState; }
    const GUID* GetCLSID() const override { return &GUID_NULL; }
    bool IsAuxiliaryPumpUsed() override { return m_bAux; }
    CLCState* State() { return GetLCState(); }
    bool m_bAux = false;
};

TEST(LCRunPumpManualAction, KindByTheRunAndTextByThePumpsRole) {
    constexpr UINT kPumpText = 3046, kAuxText = 3027;
    struct Case {
        bool running, aux;
        std::pair<long, long> filed;
    };
    const Case cases[] = {
        {false, false, {3, kPumpText}},
        {true, false, {5, kPumpText}},
        {false, true, {3, kAuxText}},
        {true, true, {5, kAuxText}},
    };
    for (const Case& c : cases) {
        ManualActionPump pump;
        pump.m_bAux = c.aux;
        pump.State()->SetExtraFlag(c.running);
        kvo::sdk::MessageCapture capture;
        pump.ReportManualAction(kPumpText, kAuxText);
        std::vector<std::pair<long, long>> filed;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) filed.emplace_back(m.severity, m.code);
        EXPECT_EQ(filed, (std::vector<std::pair<long, long>>{c.filed})) << c.running << c.aux;
    }
}

}  // namespace
