// The PDA protocol against the simulator: the spectral block goes to the
// instrument and back with the data streams off, a failed write is tried
// once more, and the MathDetector and PDA polls mirror the instrument.
#include <vector>

#include "Tavra_PDADetectorState.h"
#include "Tavra_MathDetectorState.h"
#include "sim_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace tavra = kvo::sim::tavra;

class TavraPDAProtocolTest : public TavraSimTest {
protected:
    ISubDeviceProtocol& Protocol() { return *m_pPDA->GetProtocol(); }
    Bytes SimSpectrumRecord() {
        Bytes copy;
        m_Sim.withModel([&](kvo::sim::TavraModel& model) { copy = model.spectrumRecord(); });
        return copy;
    }
};

TEST_F(TavraPDAProtocolTest, SpectralBlockGoesOutAndComesBack) {
    auto method = NewMethod(TAVRA_CLSID_PDADETECTOR);
    TAVRA_SPECTRUM_PARS& block = Common(*method).m_SpectrumPars;
    block = {250, 450, 4, 500, 20, 0, 1};
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));
    const Bytes sent = SimSpectrumRecord();
    ASSERT_EQ(sent.size(), sizeof block);
    EXPECT_EQ(std::memcmp(sent.data(), &block, sizeof block), 0);

    auto back = NewMethod(TAVRA_CLSID_PDADETECTOR);
    ASSERT_TRUE(Protocol().ReadMethodFromInstrument(true, back.get()));
    EXPECT_EQ(std::memcmp(&Common(*back).m_SpectrumPars, &block, sizeof block), 0);
    // The streams are off while the block moves.
    std::array<bool, 3> subscription{};
    m_Sim.withModel([&](kvo::sim::TavraModel& model) { subscription = model.subscription(); });
    EXPECT_FALSE(subscription[1]);
    EXPECT_FALSE(subscription[2]);
}

TEST_F(TavraPDAProtocolTest, AWriteThatCannotSwitchTheStreamsOffSendsNoBlock) {
    auto method = NewMethod(TAVRA_CLSID_PDADETECTOR);
    DamageReplies(0);
    EXPECT_FALSE(Protocol().WriteMethodToInstrument(true, method.get()));
    m_Sim.endpoint().faults().clear();
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription), 4u);
    EXPECT_EQ(m_Sim.count(tavra::kWriteSpectrumPars), 0u);

    // A refused block is written once more, then given up.
    Common(*method).m_SpectrumPars.wStopWL = 5000;
    EXPECT_FALSE(Protocol().WriteMethodToInstrument(true, method.get()));
    EXPECT_EQ(m_Sim.count(tavra::kWriteSpectrumPars), 2u);
}

TEST_F(TavraPDAProtocolTest, AReadThatFailsLeavesTheBlock) {
    auto method = NewMethod(TAVRA_CLSID_PDADETECTOR);
    const TAVRA_SPECTRUM_PARS before = Common(*method).m_SpectrumPars;
    DamageReplies(0);
    EXPECT_FALSE(Protocol().ReadMethodFromInstrument(true, method.get()));
    m_Sim.endpoint().faults().clear();
    EXPECT_EQ(std::memcmp(&Common(*method).m_SpectrumPars, &before, sizeof before), 0);
    EXPECT_EQ(m_Sim.count(tavra::kReadSpectrumPars), 0u);
}

TEST_F(TavraPDAProtocolTest, MathAndPDAPollsMirrorTheInstrument) {
    auto* mathState = dynamic_cast<CTavra_MathDetectorState*>(m_pMath->GetState());
    auto* pdaState = dynamic_cast<CTavra_PDADetectorState*>(m_pPDA->GetState());
    ASSERT_NE(mathState, nullptr);
    ASSERT_NE(pdaState, nullptr);
    const unsigned before = m_Sim.total();

    CBitMask64 errors;
    errors.Set(3);
    errors.Set(17);
    m_pDevice->SetActiveErrors(errors);
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = 6; });
    // Polled as the runtime polls them: neither channel speaks for the instrument.
    ASSERT_FALSE(m_pMath->IsMasterSubDevice());
    ASSERT_FALSE(m_pPDA->IsMasterSubDevice());
    EXPECT_EQ(m_pMath->GetProtocol()->PollStatus(false), 2);
    EXPECT_EQ(Protocol().PollStatus(false), 2);
    for (CTavraErrorIndexState* state : {static_cast<CTavraErrorIndexState*>(mathState),
                                         static_cast<CTavraErrorIndexState*>(pdaState)}) {
        EXPECT_EQ(state->GetErrorIndex(), 17);
        EXPECT_TRUE(state->CState::IsReady());
    }

    m_pDevice->SetActiveErrors(CBitMask64());
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = 5; });
    EXPECT_EQ(m_pMath->GetProtocol()->PollStatus(false), 2);
    EXPECT_EQ(Protocol().PollStatus(false), 2);
    for (CTavraErrorIndexState* state : {static_cast<CTavraErrorIndexState*>(mathState),
                                         static_cast<CTavraErrorIndexState*>(pdaState)}) {
        EXPECT_EQ(state->GetErrorIndex(), -1);
        EXPECT_FALSE(state->CState::IsReady());
    }
    // Neither poll talks to the instrument.
    EXPECT_EQ(m_Sim.total(), before);
    // Nor do the other channel requests.
    EXPECT_TRUE(m_pMath->GetProtocol()->WriteMethodToInstrument(true, m_pMath->GetMethod()));
    EXPECT_TRUE(m_pMath->GetProtocol()->RefreshIdentification(true));
    // The instrument knows no spare requests: the master channel's fail,
    // another channel's are answered for it.
    EXPECT_TRUE(m_pMath->GetProtocol()->SpareRequest1(0));
    EXPECT_FALSE(m_pDetector->GetProtocol()->SpareRequest2(0));
    EXPECT_EQ(m_Sim.total(), before);
}

}  // namespace
