// The OrvexDAD spectral channel: its slice within the model's range, the
// spectrum it hands the station from a scan (only the values the scan holds,
// gaps at the slice's other wavelengths, never a read past the scan), its
// method check, its method part, its state mirroring channel A and the demo
// spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KeyNode.h"
#include "orvexdad_device_module.h"

namespace {

using namespace orvexdad_device;

class OrvexDADPDATest : public ::testing::Test {
protected:
    void Make(long model) {
        m_Device = m_Module.MakeDevice([&](COrvexDADRWConfig& rw) {
            rw.m_nChannels = 1;
            rw.m_nModel = model;
        });
        m_pPDA = PDA(*m_Device);
        ASSERT_NE(m_pPDA, nullptr);
    }
    COrvexDAD_PDADetectorSpecificMethod& Specific() {
        return *dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(m_pPDA->GetMethod()->GetSpecific());
    }
    std::wstring Check() {
        CString errors, methodErrors;
        m_nCheck = m_pPDA->CheckMethod(0, m_pPDA->GetMethod(), MethodCheckData{}, errors, methodErrors);
        return std::wstring(methodErrors);
    }

    DeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::unique_ptr<COrvexDADDevice> m_Device;
    TakenPDA* m_pPDA = nullptr;
    long m_nCheck = -1;
};

TEST_F(OrvexDADPDATest, SliceStaysWithinTheModelsRange) {
    Make(COrvexDADRWConfig::MODEL_400);
    long start = 0, end = 0;
    double step = 0;
    ASSERT_EQ(m_pPDA->GetSpectrumRange(&start, &end, &step), S_OK);
    EXPECT_EQ(start, 200);
    EXPECT_EQ(end, 400);
    EXPECT_EQ(step, 1.0);
    const struct {
        long start, end;
        bool taken;
    } cases[] = {{250, 450, false}, {199, 300, false}, {300, 299, false}, {300, 300, true}, {210, 390, true}};
    for (const auto& c : cases) {
        const bool taken = m_pPDA->SetScanRange(c.start, c.end);
        EXPECT_EQ(taken, c.taken) << c.start << "-" << c.end;
        if (taken) {
            m_pPDA->GetSpectrumRange(&start, &end, &step);
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
    m_pPDA->GetSpectrumRange(&start, &end, &step);
    EXPECT_EQ(start, 210);  // the refused slices left the last taken one
    EXPECT_EQ(m_pPDA->GetSpectrumRange(nullptr, &end, &step), E_FAIL);
}

// The slice 200-210 nm over a scan holding 205-207 nm: the station gets 11
// values, those the scan holds at their wavelengths and gaps elsewhere; a
// scan that claims more values than its arrays hold is read only within them.
TEST_F(OrvexDADPDATest, SpectrumHoldsOnlyWhatTheScanHolds) {
    Make(COrvexDADRWConfig::MODEL_800);
    ASSERT_TRUE(m_pPDA->SetScanRange(200, 210));
    CStreamScan scan;
    scan.m_nStart = 205;
    scan.m_nCount = 3;
    for (int i = 0; i < 3; ++i) scan.m_dValue[i] = 10.0 * (i + 1);
    m_pPDA->WriteSpectrum(scan);
    ASSERT_TRUE(m_pPDA->SetScanRange(790, 800));
    scan.m_nStart = 190;
    scan.m_nCount = 5000;  // more than the arrays hold: they end at 797 nm
    scan.m_dValue[ORVEXDAD_SCAN_POINTS - 1] = 7.0;
    m_pPDA->WriteSpectrum(scan);
    const auto writes = Kept(*m_pPDA).Writes();
    ASSERT_EQ(writes.size(), 2u);
    ASSERT_EQ(writes[0].size(), 11u);
    for (int i = 0; i < 11; ++i) {
        if (i >= 5 && i <= 7)
            EXPECT_DOUBLE_EQ(writes[0][i], 10.0 * (i - 4)) << i;
        else
            EXPECT_TRUE(std::isnan(writes[0][i])) << i;
    }
    ASSERT_EQ(writes[1].size(), 11u);
    EXPECT_DOUBLE_EQ(writes[1][0], 0.0);  // 790 nm: index 600 lies in the arrays
    EXPECT_DOUBLE_EQ(writes[1][7], 7.0);  // 797 nm: the last index of the arrays
    for (int i = 8; i < 11; ++i) EXPECT_TRUE(std::isnan(writes[1][i])) << i;
}

TEST_F(OrvexDADPDATest, MethodCheckNamesEachBrokenRule) {
    const std::wstring order =
        L"Start wavelength (800 nm) is greater than or equal to End wavelength (200 nm) but should be less.";
    const struct {
        long model, start, end;
        long answer;
        std::wstring messages;
    } cases[] = {
        {COrvexDADRWConfig::MODEL_800, 200, 800, 1, L""},
        {COrvexDADRWConfig::MODEL_800, 800, 200, 0, order},
        {COrvexDADRWConfig::MODEL_400, 800, 200, 0,
         L"Start wavelength is 800 nm but should be between 200 and 400 nm.\n" + order},
        {COrvexDADRWConfig::MODEL_400, 250, 450, 0,
         L"End wavelength is 450 nm but should be between 200 and 400 nm."},
        {COrvexDADRWConfig::MODEL_800, 300, 300, 0,
         L"Start wavelength (300 nm) is greater than or equal to End wavelength (300 nm) but should be less."},
    };
    for (const auto& c : cases) {
        Make(c.model);
        Specific().m_nWLStart = c.start;
        Specific().m_nWLEnd = c.end;
        EXPECT_EQ(Check(), c.messages) << c.start << "-" << c.end;
        EXPECT_EQ(m_nCheck, c.answer) << c.start << "-" << c.end;
    }
}

// The method sets only the slice; one outside the model's range is refused
// and the slice before it stays. Reading the method gives the slice back.
TEST_F(OrvexDADPDATest, MethodTransferSetsTheSlice) {
    Make(COrvexDADRWConfig::MODEL_400);
    auto* protocol = dynamic_cast<COrvexDAD_PDADetectorProtocol*>(m_pPDA->GetProtocol());
    ASSERT_NE(protocol, nullptr);
    Specific().m_nWLStart = 220;
    Specific().m_nWLEnd = 380;
    ASSERT_TRUE(protocol->WriteMethodToInstrument(true, m_pPDA->GetMethod()));
    Specific().m_nWLEnd = 500;
    EXPECT_FALSE(protocol->WriteMethodToInstrument(true, m_pPDA->GetMethod()));
    long start = 0, end = 0;
    EXPECT_EQ(m_pPDA->GetSlice(start, end), 161);
    EXPECT_EQ(start, 220);
    EXPECT_EQ(end, 380);
    ASSERT_TRUE(protocol->ReadMethodFromInstrument(true, m_pPDA->GetMethod()));
    EXPECT_EQ(Specific().m_nWLEnd, 380);
}

TEST_F(OrvexDADPDATest, MethodPartSavesLoadsAndCompares) {
    COrvexDAD_PDADetectorSpecificMethod method;
    EXPECT_EQ(method.m_nWLStart, 200);
    EXPECT_EQ(method.m_nWLEnd, 800);
    EXPECT_EQ(method.m_dStep, 1.0);
    method.m_nWLStart = 230;
    method.m_nWLEnd = 260;
    CKeyNode node;
    method.Save(&node);
    COrvexDAD_PDADetectorSpecificMethod loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == method);
    loaded.m_nWLEnd = 261;
    EXPECT_FALSE(loaded == method);
    loaded = method;
    EXPECT_EQ(loaded.m_nWLEnd, 260);
}

// The spectral state follows channel A's poll; the severities are those of
// the diode-array detectors.
TEST_F(OrvexDADPDATest, StateMirrorsChannelA) {
    Make(COrvexDADRWConfig::MODEL_800);
    auto* channelState = dynamic_cast<CDADDetectorState*>(Detector(*m_Device, 0)->GetState());
    auto* pdaState = dynamic_cast<COrvexDAD_PDADetectorState*>(m_pPDA->GetState());
    ASSERT_NE(channelState, nullptr);
    ASSERT_NE(pdaState, nullptr);
    const struct {
        DWORD errors;
        bool error;
        long severity;
    } cases[] = {{0x1, true, 0}, {0x10, true, 0}, {0x2000, true, 5}, {0x200, false, 0}};
    for (const auto& c : cases) {
        channelState->SetReady(c.errors == 0x200);
        channelState->SetErrorBits(c.errors);
        auto* protocol = dynamic_cast<COrvexDAD_PDADetectorProtocol*>(m_pPDA->GetProtocol());
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->PollStatus(true), 2);
        EXPECT_EQ(pdaState->IsReady(), c.errors == 0x200) << c.errors;
        EXPECT_EQ(pdaState->GetErrorNumber(), c.errors);
        long severity = -1, code = 0;
        const bool error = pdaState->GetError(&severity, &code);
        if (c.error) {
            EXPECT_TRUE(error) << c.errors;
            EXPECT_EQ(severity, c.severity) << c.errors;
            EXPECT_EQ(static_cast<DWORD>(code), c.errors);
        } else {
            EXPECT_NE(static_cast<DWORD>(code), c.errors);
        }
    }
}

// The detector view's data request: the spectra come with the stream, so a
// request writes none and fails; the demo succeeds, an inactive channel not.
TEST_F(OrvexDADPDATest, ADataRequestWritesNoSpectrum) {
    Make(COrvexDADRWConfig::MODEL_800);
    auto* protocol = dynamic_cast<COrvexDAD_PDADetectorProtocol*>(m_pPDA->GetProtocol());
    ASSERT_NE(protocol, nullptr);
    const struct {
        bool demo, enabled, answer;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, false, false}};
    for (const auto& c : cases) {
        SetDemoMode(c.demo ? 1 : 0);
        m_pPDA->m_bEnabled = c.enabled;
        EXPECT_EQ(protocol->ApplyDetectorValue(true, 1), c.answer) << c.demo << c.enabled;
    }
    SetDemoMode(0);
    EXPECT_TRUE(Kept(*m_pPDA).Writes().empty());
}

TEST_F(OrvexDADPDATest, DemoSpectrumPeaksAt300nmWhileReady) {
    CStreamScan scan;
    unsigned seed = 7;
    COrvexDAD_PDADetectorProtocol::FillDemoSpectrum(scan, 200, 800, true, seed);
    EXPECT_EQ(scan.m_nCount, 601);
    EXPECT_EQ(scan.m_nStart, 200);
    EXPECT_NEAR(scan.m_dValue[100], 100.0, 1.0);
    EXPECT_NEAR(scan.m_dValue[50], 100.0 * std::exp(-2.5), 1.0);  // 250 nm
    EXPECT_LT(scan.m_dValue[0], 1.0);
    EXPECT_LT(scan.m_dValue[200], 1.0);
    COrvexDAD_PDADetectorProtocol::FillDemoSpectrum(scan, 200, 800, false, seed);
    EXPECT_EQ(scan.m_nCount, 0);
}

}  // namespace
