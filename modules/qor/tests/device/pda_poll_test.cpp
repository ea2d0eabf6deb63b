// The Qor PDA poll: no command, the instrument's state and highest error bit
// mirrored from the device record, ready only while measuring on a model with
// spectra, and the demo instrument's spectrum over the PDA range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "QorROConfig.h"
#include "QorTexts.h"
#include "Qor_PDADetectorProtocol.h"
#include "Qor_PDADetectorState.h"
#include "qor_model_link.h"

namespace {

TEST(QorPdaPoll, MirrorsTheInstrument) {
    qor_test::QorTestDevice device;
    CQor_PDADetectorState state;
    CQorDeviceRecord& record = device.m_Record;
    record.m_nState = QOR_STATE_CONT_SCAN;
    record.m_Stream.NoteStatus(0, QOR_STATE_CONT_SCAN, CBitMask64(0x8, 0x100));  // bits 3 and 40
    EXPECT_EQ(CQor_PDADetectorProtocol::Poll(record, state, false), 2);
    EXPECT_TRUE(state.IsReady());
    EXPECT_EQ(state.GetErrorNumber(), 40);
    record.m_bFix = true;  // fixed wavelengths: never spectra
    CQor_PDADetectorProtocol::Poll(record, state, false);
    EXPECT_FALSE(state.IsReady());
    record.m_bFix = false;
    record.m_nState = QOR_STATE_IDLE;
    CQor_PDADetectorProtocol::Poll(record, state, false);
    EXPECT_FALSE(state.IsReady());
}

TEST(QorPdaPoll, DemoSpectrumOverThePdaRange) {
    qor_test::QorTestDevice device;
    CQor_PDADetectorState state;
    CQorDeviceRecord& record = device.m_Record;
    record.m_Stream.SetPdaRange(290, 310);
    record.m_nState = QOR_STATE_IDLE;
    CQor_PDADetectorProtocol::Poll(record, state, true);
    EXPECT_TRUE(record.m_Stream.GetSnapshot().Smoothed.empty());  // idle: no spectrum
    record.m_nState = QOR_STATE_MEASURING;
    CQor_PDADetectorProtocol::Poll(record, state, true);
    const QorStreamSnapshot s = record.m_Stream.GetSnapshot();
    ASSERT_EQ(s.Smoothed.size(), 21u);
    EXPECT_EQ(s.FirstWavelength, 290.0);
    // A band of 100 at 300 nm over noise below 1: the top so flat that the
    // noise picks the highest point among several, so the shape is checked
    // at its top and at both flanks (100 e^-0.1 at 290 and 310 nm), each in
    // hundredths.
    EXPECT_GE(s.Smoothed[10], 100.0);
    EXPECT_LT(s.Smoothed[10], 101.0);
    for (size_t flank : {size_t{0}, size_t{20}}) {
        EXPECT_GE(s.Smoothed[flank], 100.0 * std::exp(-0.1) - 0.005) << flank;
        EXPECT_LT(s.Smoothed[flank], 100.0 * std::exp(-0.1) + 1.0) << flank;
    }
    EXPECT_EQ(state.GetErrorNumber(), -1);
}

TEST(QorPdaRange, TakenOnlyWithinTheInstrumentsWavelengths) {
    qor_test::QorTestDevice device;
    CQorROConfig ro;
    ro.m_nWLMin = 190;
    ro.m_nWLMax = 800;
    EXPECT_TRUE(CQor_PDADetectorProtocol::SendRange(device.m_Record, ro, 200, 400));
    EXPECT_FALSE(CQor_PDADetectorProtocol::SendRange(device.m_Record, ro, 400, 200));
    EXPECT_FALSE(CQor_PDADetectorProtocol::SendRange(device.m_Record, ro, 180, 400));
    EXPECT_FALSE(CQor_PDADetectorProtocol::SendRange(device.m_Record, ro, 300, 801));
    const QorStreamSettings s = device.m_Record.m_Stream.GetSettings();
    EXPECT_EQ(s.PdaFirst, 200);
    EXPECT_EQ(s.PdaLast, 400);
}

}  // namespace
