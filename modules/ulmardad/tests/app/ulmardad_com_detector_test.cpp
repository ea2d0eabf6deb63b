// The UlmarDAD detector object as the station drives it over the module's
// own device (model A, four channels), registered in the runtime as the
// station's AddDev leaves it: range and rate reach the channel's method
// through the channel's matching, the streamed values come back through
// GetData, and the refusals of a missing channel, a null out-pointer and the
// operations the detector does not offer.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Device.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMUlmarDAD_Detector.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADFactory.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "KeyNode.h"
#include "UlmarDAD_Detector.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvo/base/assert.h"

namespace {

class UlmarDADComDetectorTest : public RegisteredModuleFixture<CUlmarDADFactory, &ULMARDAD_CLSID_DETECTOR> {
protected:
    UlmarDADComDetectorTest() : RegisteredModuleFixture(L"UlmarDADComDetectorTest") {
        AFX_MANAGE_STATE(m_pState);
        CComObject<COMUlmarDAD_Detector>* object = nullptr;
        if (CComObject<COMUlmarDAD_Detector>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&m_pDetector));
    }
    ~UlmarDADComDetectorTest() override {
        if (m_pDetector) m_pDetector->Release();
    }
    // The station hands each channel its method before it asks for range
    // and rate: the pool method's defaults, through the object.
    HRESULT GiveMethod(long channel) {
        CUlmarDAD_DetectorPoolMethod method(FALSE);
        method.SetDefault();
        CKeyNode node(L"Method");
        if (!method.Save(&node)) return E_FAIL;
        return m_pDetector->SetMethod(1, channel, reinterpret_cast<BYTE*>(&node), -1);
    }
    CUlmarDAD_Detector* Channel(long channel) {
        return m_pDevice ? dynamic_cast<CUlmarDAD_Detector*>(m_pDevice->GetSubDevice(channel, ULMARDAD_CLSID_DETECTOR))
                         : nullptr;
    }

    IDetector* m_pDetector = nullptr;
};

TEST_F(UlmarDADComDetectorTest, RangeAndRateGoThroughTheChannelsMatching) {
    ASSERT_NE(m_pDetector, nullptr);
    ASSERT_NE(Channel(1), nullptr);
    ASSERT_EQ(GiveMethod(1), S_OK);
    for (double asked : {100.0, 2000.0, 0.0}) {
        EXPECT_EQ(m_pDetector->SetRange(1, 1, asked), S_OK) << asked;
        double range = 0.0;
        EXPECT_EQ(m_pDetector->GetRange(1, 1, &range), S_OK);
        EXPECT_EQ(range, 5000.0) << asked;
    }
    // Nearest by ratio: 14.5 Hz is nearer 20 than 10.
    const struct {
        double asked;
        double stored;
    } rates[] = {{14.5, 20.0}, {7.0, 5.0}, {1.2, 1.0}};
    for (const auto& r : rates) {
        EXPECT_EQ(m_pDetector->SetRate(1, 1, r.asked), S_OK) << r.asked;
        double rate = 0.0;
        EXPECT_EQ(m_pDetector->GetRate(1, 1, &rate), S_OK);
        EXPECT_EQ(rate, r.stored) << r.asked;
    }
    BYTE type = 0;
    SHORT bipolar = 0;
    EXPECT_EQ(m_pDetector->GetType(1, 2, &type), S_OK);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(m_pDetector->GetBipolar(1, 2, &bipolar), S_OK);
    EXPECT_EQ(bipolar, 1);
}

TEST_F(UlmarDADComDetectorTest, StreamedValuesComeBackThroughGetData) {
    ASSERT_NE(m_pDetector, nullptr);
    CUlmarDAD_Detector* channel = Channel(0);
    ASSERT_NE(channel, nullptr);
    std::vector<double> data(8, 0.0);
    // Before the station attached to the device the channel is not active
    // and hands out nothing.
    LONG count = static_cast<LONG>(data.size());
    EXPECT_EQ(m_pDetector->GetData(1, 0, data.data(), &count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(m_pDetector->AddDev(1, -1), S_OK);
    channel->TakeValue(12.5);
    channel->TakeValue(-3.25);
    count = static_cast<LONG>(data.size());
    ASSERT_EQ(m_pDetector->GetData(1, 0, data.data(), &count), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(data[0], 12.5);
    EXPECT_EQ(data[1], -3.25);
}

// The station labels a channel's column with the Y unit scaled by its
// coefficient: the streamed mAU go out as the detector's mV, against time in
// minutes. A channel without subdevice and missing outputs are refused.
TEST_F(UlmarDADComDetectorTest, UnitQueriesAnswerTheDetectorsUnits) {
    ASSERT_NE(m_pDetector, nullptr);
    using Query = HRESULT (STDMETHODCALLTYPE IDetector::*)(LONG, LONG, BSTR*, BSTR*, SHORT*, DOUBLE*);
    const struct {
        const char* name;
        Query query;
        const wchar_t* unit;
        const wchar_t* axis;
        SHORT scalable;
        double coefficient;
    } cases[] = {{"Y", &IDetector::GetBaseUnitY, L"V", L"Voltage", 1, 0.001},
                 {"X", &IDetector::GetBaseUnitX, L"min", L"Time", 0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (LONG channel : {0L, 3L}) {
            BSTR unit = nullptr, axis = nullptr;
            SHORT scalable = -1;
            double coefficient = 0.0;
            ASSERT_EQ((m_pDetector->*c.query)(1, channel, &unit, &axis, &scalable, &coefficient), S_OK);
            EXPECT_STREQ(unit, c.unit);
            EXPECT_STREQ(axis, c.axis);
            EXPECT_EQ(scalable, c.scalable);
            EXPECT_DOUBLE_EQ(coefficient, c.coefficient);
            SysFreeString(unit);
            SysFreeString(axis);
        }
        kvo::base::AssertCapture reports;
        BSTR unit = nullptr, axis = nullptr;
        SHORT scalable = 0;
        double coefficient = 0.0;
        EXPECT_EQ((m_pDetector->*c.query)(1, 7, &unit, &axis, &scalable, &coefficient), E_INVALIDARG);
        EXPECT_EQ(unit, nullptr);
        ASSERT_EQ(reports.count(), 1u);
        EXPECT_EQ(reports.reports().back().expression,
                  L"dynamic_cast<CBaseDetectorSubDevice *>(GetSubDevice(DevNo, Channel))");
        EXPECT_EQ((m_pDetector->*c.query)(1, 0, &unit, &axis, nullptr, &coefficient), E_INVALIDARG);
        EXPECT_EQ(unit, nullptr);
        ASSERT_EQ(reports.count(), 2u);
        EXPECT_EQ(reports.reports().back().expression, L"Scalable");
    }
}

// Each channel answers its own records of the device's configurations (the
// method print reads the channel's record through it).
TEST_F(UlmarDADComDetectorTest, EachChannelAnswersItsOwnRecords) {
    auto* rw = m_pDevice ? dynamic_cast<CUlmarDADRWConfig*>(m_pDevice->GetRWConfig()) : nullptr;
    auto* ro = m_pDevice ? dynamic_cast<CUlmarDADROConfig*>(m_pDevice->GetROConfig()) : nullptr;
    ASSERT_NE(rw, nullptr);
    ASSERT_NE(ro, nullptr);
    for (long i = 0; i < 4; ++i) {
        ASSERT_NE(Channel(i), nullptr) << i;
        EXPECT_EQ(Channel(i)->GetSubDeviceRWConfig(), &rw->m_UlmarDAD_DetectorConfig[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Channel(i)->GetSubDeviceROConfig(), &ro->m_UlmarDAD_DetectorConfig[static_cast<std::size_t>(i)]);
    }
}

TEST_F(UlmarDADComDetectorTest, RefusalsAndWhatTheDetectorDoesNotOffer) {
    ASSERT_NE(m_pDetector, nullptr);
    kvo::base::AssertCapture reports;
    double value = 0.0;
    EXPECT_EQ(m_pDetector->GetRange(1, 7, &value), E_INVALIDARG);
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.reports().back().expression,
              L"dynamic_cast<CBaseDetectorSubDevice *>(GetSubDevice(DevNo, Channel))");
    EXPECT_EQ(m_pDetector->GetType(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(reports.count(), 1u) << "a null type is refused without a report";

    EXPECT_EQ(m_pDetector->ReadEEPROM(9, 0, 1, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(m_pDetector->GetEventsSize(9, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(m_pDetector->SetEventsSize(9, 0, 4), E_NOTIMPL);
    EXPECT_EQ(m_pDetector->GetEvent(9, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(m_pDetector->SetEvent(9, 0, 0, 0, 0.0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(m_pDetector->ReleaseStop(9, 0), E_NOTIMPL);

    IUnknown* vial = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(m_pDetector->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&vial)), E_NOINTERFACE);
    EXPECT_EQ(vial, nullptr);
}

}  // namespace
