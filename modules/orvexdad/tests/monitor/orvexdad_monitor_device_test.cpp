// The two monitors read from a real device: the channel monitor takes its
// channels' wavelengths and last values and its state from the device's
// stream; the spectral monitor plots the stream's spectrum with a line per
// channel and the spectral method's slice as its band.
#include <gtest/gtest.h>

#include <string>

#include "OrvexDAD_DetectorMonitorPanel.h"
#include "OrvexDAD_PDADetectorMonitorPanel.h"
#include "orvexdad_device_module.h"

namespace {

using namespace orvexdad_device;

// No serial link is opened: the constructor writes a measured scan directly into the device's
// stream. Start 220 and count 3 give the points 220, 221 and 222 nm, the middle one flagged over
// range. State 9 is the one in which values are shown.
class OrvexDADMonitorDevice : public ::testing::Test {
protected:
    OrvexDADMonitorDevice() {
        m_Device = m_Module.MakeDevice([](COrvexDADRWConfig& rw) { rw.m_nChannels = 3; });
        m_Device->GetOrvexDADStream().Modify([](CStreamScan& scan) {
            scan.m_nState = 9;
            scan.m_dwErrors = 0x200;
            scan.m_nStart = 220;
            scan.m_nCount = 3;
            const double values[] = {4.0, 60.0, -1.0};
            for (int i = 0; i < 3; ++i) {
                scan.m_dValue[i] = values[i];
                scan.m_nFlag[i] = i == 1 ? ORVEXDAD_OVER_RANGE : ORVEXDAD_IN_RANGE;
            }
        });
    }

    DeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::unique_ptr<COrvexDADDevice> m_Device;
};

// Each channel keeps its own slot: with the second disabled, the third still appears third instead
// of moving up. The fourth slot is dashes because only three channels are configured.
TEST_F(OrvexDADMonitorDevice, ChannelMonitorShowsTheEnabledChannelsOfTheDevice) {
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(280));
    Detector(*m_Device, 0)->TakeValue(12.345, false);
    Detector(*m_Device, 1)->m_bEnabled = false;
    ASSERT_TRUE(Detector(*m_Device, 2)->SetWavelength(230));
    // Below the -5000 limit, so the text is UNDER instead of a number.
    Detector(*m_Device, 2)->TakeValue(-6000.0, false);
    COrvexDAD_DetectorMonitorPanel panel;
    panel.Bind(nullptr, m_Device.get(), Detector(*m_Device, 0));
    OrvexDADChannelMonitorView view;
    ASSERT_TRUE(panel.ComputeView(view));
    const std::wstring wavelengths[] = {L"280 nm", L"---- nm", L"230 nm", L"---- nm"};
    const std::wstring values[] = {L"12.3 mAU", L"---- mAU", L"UNDER", L"---- mAU"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::wstring(view.wavelengthText[i].GetString()), wavelengths[i]) << i;
        EXPECT_EQ(std::wstring(view.valueText[i].GetString()), values[i]) << i;
    }
    // The stream's error word 0x200 has its bit in the second byte, and bytes print lowest first:
    // 00 02 00 00.
    EXPECT_EQ(std::wstring(view.errorText.GetString()), L"0x00020000");
    EXPECT_TRUE(view.scanEnabled);

    // Only the return value matters here; the view still holds the first panel's texts.
    COrvexDAD_DetectorMonitorPanel unbound;
    EXPECT_FALSE(unbound.ComputeView(view)) << "no device, nothing to show";
}

// The plot comes from the stream, the lines from the channels' wavelengths and the band from the
// spectral method, so each source is given its own values.
TEST_F(OrvexDADMonitorDevice, SpectralMonitorPlotsTheSpectrumWithLinesAndTheSlice) {
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(221));
    auto* method = PDA(*m_Device)->GetMethod();
    ASSERT_NE(method, nullptr);
    auto* slice = dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(method->GetSpecific());
    ASSERT_NE(slice, nullptr);
    // The slice lies wholly outside the 220 to 222 nm of the scan, which shows that the band
    // follows the method and is not cut to the data.
    slice->m_nWLStart = 230;
    slice->m_nWLEnd = 500;
    COrvexDAD_PDADetectorMonitorPanel panel;
    panel.Bind(nullptr, m_Device.get(), PDA(*m_Device));
    // The graph is set up before the first exchange, which then fills it from the device.
    panel.InitGraph();
    panel.DoDataExchange(nullptr);
    COrvexDADGraph& graph = panel.GetGraph();
    const GraphPlot* plot = graph.GetPlot(0);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->m_X, (std::vector<double>{220.0, 221.0, 222.0}));
    EXPECT_EQ(plot->m_Y, (std::vector<double>{4.0, 60.0, -1.0}));
    EXPECT_EQ(plot->m_Flags, (std::vector<int>{0, 1, 0}));
    // Lines are indexed by channel, and one exists even for index 3, which has no channel; it is
    // hidden rather than absent.
    ASSERT_NE(graph.GetVLine(0), nullptr);
    EXPECT_TRUE(graph.GetVLine(0)->m_bVisible);
    EXPECT_EQ(graph.GetVLine(0)->m_dPosition, 221.0);
    EXPECT_TRUE(graph.GetVLine(2)->m_bVisible) << "the third configured channel";
    EXPECT_FALSE(graph.GetVLine(3)->m_bVisible) << "a channel the configuration lacks";
    EXPECT_EQ(graph.GetBand(0)->m_dFrom, 230.0);
    EXPECT_EQ(graph.GetBand(0)->m_dTo, 500.0);
    EXPECT_TRUE(graph.GetMessageText().IsEmpty());

    // Outside the measuring state the plot empties and the label says why.
    m_Device->GetOrvexDADStream().Modify([](CStreamScan& scan) { scan.m_nState = 0; });
    // The graph changes only when data is exchanged again, so this call is needed for the new
    // state to show.
    panel.DoDataExchange(nullptr);
    EXPECT_TRUE(graph.GetPlot(0)->m_X.empty());
    EXPECT_FALSE(graph.GetVLine(0)->m_bVisible);
    EXPECT_EQ(graph.GetMessageText(), CString(L"Lamp Is Not Ready"));
}

}  // namespace
