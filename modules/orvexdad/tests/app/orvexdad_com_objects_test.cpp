// The OrvexDAD subdevice objects as the station drives them: a null
// out-pointer is refused before any channel is asked, GetSpectrumRange
// checks Start, End and Step and then asks the spectral channel once, and
// neither object offers vial identification.
#include <memory>

#include <gtest/gtest.h>

#include "COMOrvexDAD_Detector.h"
#include "COMOrvexDAD_PDADetector.h"
#include "CtrlApp.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDADFactory.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_PDADetector.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "orvexdad_app_fixture.h"

namespace {

// A spectral channel that counts the range requests and answers as told.
class OrvexComRangePDA : public COrvexDAD_PDADetector {
public:
    // The end is 399.6 on purpose. The test expects 400 from GetSpectrumRange, so a conversion
    // that cut off the fraction would give 399 and be caught. The start of 200.0 and the step of
    // 2.0 come through unchanged.
    bool GetWavelengthRange(double& from, double& to, double& step) override {
        // Counted before the answer is chosen, so a refused request counts as well as a granted
        // one. The three values are also filled in when m_bAnswer is false, so only the return
        // value tells the caller of the failure.
        ++m_nCalls;
        from = 200.0;
        to = 399.6;
        step = 2.0;
        return m_bAnswer;
    }
    int m_nCalls = 0;
    bool m_bAnswer = true;
};

class OrvexComFactory : public COrvexDADFactory {
public:
    // Swaps in the counting channel for the spectral kind only; every other kind goes to the real
    // factory, so the rest of the device is made as in the module.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (!IsEqualGUID(kind, ORVEXDAD_CLSID_PDADETECTOR)) return COrvexDADFactory::CreateSubDevice(device, kind);
        auto* sub = new OrvexComRangePDA;
        sub->Init(device);
        return sub;
    }
};

// Makes a COM object and returns one interface of it, or null when the creation or the query
// fails. CreateInstance leaves the reference count at zero, so the reference taken by
// QueryInterface is the only one, and the caller must release it.
template <class Object, class Itf>
Itf* OrvexComMake() {
    CComObject<Object>* object = nullptr;
    Itf* itf = nullptr;
    if (CComObject<Object>::CreateInstance(&object) == S_OK)
        object->QueryInterface(kvo::com::uuid_of<Itf>(), reinterpret_cast<void**>(&itf));
    return itf;
}

class OrvexDADComObjectsTest : public ::testing::Test {
protected:
    // The order matters: the app needs its factory before InitInstance, and the device must be
    // registered before the tests call the objects, which find it by its number. A constructor
    // cannot use the ASSERT macros, so a failed registration just returns with the pointers still
    // null, and the tests check them first.
    OrvexDADComObjectsTest() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"OrvexDADComObjectsTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        COrvexDADDevice* device = RegisterOrvexDADDevice(m_Factory);
        if (!device) return;
        // The cast gives null unless the device got its channel from OrvexComFactory, so a
        // non-null m_pPDA also shows that the replacement took effect.
        m_pPDA = dynamic_cast<OrvexComRangePDA*>(device->GetSubDevice(0, ORVEXDAD_CLSID_PDADETECTOR));
        m_pDetectorObject = OrvexComMake<COMOrvexDAD_Detector, IDetector>();
        m_pPDAObject = OrvexComMake<COMOrvexDAD_PDADetector, IPDA>();
    }
    // Takes things down in reverse: first the COM references, then device 1, then the app. The
    // factory is a member, so it outlives this body and the app's pointer to it stays valid until
    // the end.
    ~OrvexDADComObjectsTest() override {
        if (m_pDetectorObject) m_pDetectorObject->Release();
        if (m_pPDAObject) m_pPDAObject->Release();
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    AFX_MODULE_STATE* m_pState;
    OrvexComFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    OrvexComRangePDA* m_pPDA = nullptr;
    IDetector* m_pDetectorObject = nullptr;
    IPDA* m_pPDAObject = nullptr;
};

TEST_F(OrvexDADComObjectsTest, GetSpectrumRangeChecksItsPointersBeforeTheChannel) {
    ASSERT_NE(m_pPDA, nullptr);
    ASSERT_NE(m_pPDAObject, nullptr);
    LONG start = 0, end = 0;
    DOUBLE step = 0.0;
    const struct {
        const char* name;
        LONG* start;
        LONG* end;
        DOUBLE* step;
        std::vector<std::wstring> reports;
    } rows[] = {
        // A missing Start is the only report: End and Step are not looked at.
        {"no start", nullptr, nullptr, nullptr, {L"Start"}},
        {"no end", &start, nullptr, &step, {L"End"}},
        {"no step", &start, &end, nullptr, {L"Step"}},
        {"neither end nor step", &start, nullptr, nullptr, {L"End", L"Step"}},
    };
    for (const auto& r : rows) {
        // A new capture for each row keeps the reports of one row out of the count of the next.
        kvo::base::AssertCapture capture;
        EXPECT_EQ(m_pPDAObject->GetSpectrumRange(1, 0, r.start, r.end, r.step), E_INVALIDARG) << r.name;
        const auto reports = capture.reports();
        // Asserted, not just expected, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(reports.size(), r.reports.size()) << r.name;
        for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i].expression, r.reports[i]) << r.name;
    }
    EXPECT_EQ(m_pPDA->m_nCalls, 0) << "no channel is asked for a call with a missing pointer";

    ASSERT_EQ(m_pPDAObject->GetSpectrumRange(1, 0, &start, &end, &step), S_OK);
    EXPECT_EQ(m_pPDA->m_nCalls, 1);
    // 200.0 to 399.6 nm arrives as the whole numbers 200 and 400, while the step stays a
    // floating-point value.
    EXPECT_EQ(start, 200);
    EXPECT_EQ(end, 400);
    EXPECT_EQ(step, 2.0);
    m_pPDA->m_bAnswer = false;
    // The pointers are good this time and the channel itself declines, which gives E_FAIL;
    // E_INVALIDARG is kept for bad arguments and unknown devices.
    EXPECT_EQ(m_pPDAObject->GetSpectrumRange(1, 0, &start, &end, &step), E_FAIL);
    // No spectral channel on device 2: refused, not crashed.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(m_pPDAObject->GetSpectrumRange(2, 0, &start, &end, &step), E_INVALIDARG);
}

TEST_F(OrvexDADComObjectsTest, NullOutPointersAreRefusedFirst) {
    ASSERT_NE(m_pDetectorObject, nullptr);
    ASSERT_NE(m_pPDAObject, nullptr);
    // Device 9 does not exist: E_INVALIDARG with the pointer's report shows
    // that the pointer was checked before any lookup.
    for (LONG devNo : {1, 9}) {
        kvo::base::AssertCapture capture;
        EXPECT_EQ(m_pDetectorObject->GetRange(devNo, 0, nullptr), E_INVALIDARG);
        EXPECT_EQ(m_pDetectorObject->GetRate(devNo, 0, nullptr), E_INVALIDARG);
        EXPECT_EQ(m_pDetectorObject->GetBipolar(devNo, 0, nullptr), E_INVALIDARG);
        EXPECT_EQ(m_pPDAObject->GetRange(devNo, 0, nullptr), E_INVALIDARG);
        EXPECT_EQ(m_pPDAObject->GetSpectrumData(devNo, 0, nullptr, nullptr), E_INVALIDARG);
        const auto reports = capture.reports();
        // Five calls must leave exactly five reports. GetSpectrumData gets two null pointers but
        // adds one report, for Count, so it stops at the first missing pointer.
        ASSERT_EQ(reports.size(), 5u) << devNo;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(reports[i].expression, L"Value") << devNo;
        EXPECT_EQ(reports[4].expression, L"Count") << devNo;
    }
}

TEST_F(OrvexDADComObjectsTest, TheObjectsOfferNoVialIdentification) {
    for (IUnknown* object : {static_cast<IUnknown*>(m_pDetectorObject), static_cast<IUnknown*>(m_pPDAObject)}) {
        ASSERT_NE(object, nullptr);
        // Starts as a non-null dummy, so the null check below proves that the failed query cleared
        // the pointer; a null start would pass even if it were left untouched.
        IUnknown* vial = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(object->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&vial)), E_NOINTERFACE);
        EXPECT_EQ(vial, nullptr);
        for (const IID* iid : {&IID_IKvoBase, &IID_IKvoPrint, &IID_IConnectionPointContainer, &IID_IDigIO,
                               &IID_IInfo, &IID_ISequenceExt}) {
            IUnknown* p = nullptr;
            EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
            // Each successful query adds a reference, which has to be given back or the object
            // would outlive the fixture's Release.
            if (p) p->Release();
        }
    }
    IUnknown* pda = nullptr;
    // The spectral interface belongs to the other object only, so a client cannot reach it from
    // the channel object.
    EXPECT_EQ(m_pDetectorObject->QueryInterface(IID_IPDA, reinterpret_cast<void**>(&pda)), E_NOINTERFACE);
}

}  // namespace
