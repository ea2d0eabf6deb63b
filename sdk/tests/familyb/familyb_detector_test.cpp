// The family-B detector object: the family-B interface map with IDetector
// (no IVialIdentification), the detector events point before IErrors, and
// the detector operations' lookup, which takes only a CBaseDetectorSubDevice
// and is reported under "COMBaseDetector". The scripted model's channels are
// point-buffer detectors, so an attached channel is refused as another kind.
#include "familyb/COMBaseDetector.h"
#include "familyb_fixture.h"

namespace {

// Checks which interfaces and connection points a family-B detector object offers, and how its
// detector operations refuse a channel of another kind. The class only binds the template to the
// fake module's identifiers; the fixture creates it and calls it through IDetector. Assertion
// reports are captured beside the results, because some refusals must be reported and others must
// stay silent.
class COMFamilyB_Detector
    : public kvo::sdk::familyb::COMDigitalDetector<COMFamilyB_Detector, &comtest::LIBID_ComTest,
                                                   &comtest::CLSID_FakeDetector, &DIID_IDetectorEvents,
                                                   comtest::kszInternalName> {};

class FamilyBDetector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CComObject<COMFamilyB_Detector>::CreateInstance(&m_pObject), S_OK);
        m_pObject->AddRef();
        ASSERT_EQ(m_pObject->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&detector)), S_OK);
    }
    void TearDown() override {
        // The null checks matter because TearDown also runs when a fatal assertion has ended SetUp
        // early.
        if (detector) detector->Release();
        if (m_pObject) m_pObject->Release();
    }

    // Declared before the object pointer and destroyed after TearDown, so the module outlives the
    // object.
    comtest::ComModule m_module;
    kvo::base::AssertCapture m_asserts;
    CComObject<COMFamilyB_Detector>* m_pObject = nullptr;
    IDetector* detector = nullptr;
};

TEST_F(FamilyBDetector, InterfaceMapAndPointsAreTheFamilyBDetectors) {
    const IID* offered[] = {&IID_IDetector, &IID_IKvoBase, &IID_IKvoPrint, &IID_IConnectionPointContainer,
                            &IID_IDigIO,    &IID_IInfo,    &IID_ISequenceExt};
    for (const IID* iid : offered) {
        IUnknown* p = nullptr;
        EXPECT_EQ(detector->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        if (p) p->Release();
    }
    // Starts as a non-null dummy so that the null check proves QueryInterface cleared the pointer
    // on refusal.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(detector->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    const std::vector<IID> iids = fbtest::pointIids(detector);
    ASSERT_EQ(iids.size(), 2u);
    // The position counts too: the detector events come first in the enumeration, IErrors second.
    EXPECT_TRUE(IsEqualIID(iids[0], DIID_IDetectorEvents));
    EXPECT_TRUE(IsEqualIID(iids[1], DIID_IErrors));
}

TEST_F(FamilyBDetector, OnlyABaseDetectorChannelIsFoundAndTheRestIsNotImplemented) {
    ASSERT_EQ(detector->AddDev(1, -2), S_OK);
    // Adding the device may already have left reports, so later counts are taken relative to this
    // one.
    const std::size_t before = m_asserts.count();
    double value = 0.0;
    EXPECT_EQ(detector->GetRange(1, 0, &value), E_INVALIDARG);
    auto reports = m_asserts.reports();
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back().source, L"COMBaseDetector");
    // The text is matched exactly, spaces included, so rewording the asserted expression breaks
    // this check.
    EXPECT_EQ(reports.back().expression, L"dynamic_cast<CBaseDetectorSubDevice *>(GetSubDevice(DevNo, Channel))");

    BYTE type = 0;
    EXPECT_EQ(detector->GetType(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.count(), before + 1) << "a null type is refused without a report";
    EXPECT_EQ(detector->GetType(1, 0, &type), E_INVALIDARG);
    // Device 9 was never added, yet the answer is E_NOTIMPL and not E_INVALIDARG: the result does
    // not depend on a device lookup.
    EXPECT_EQ(detector->ReadEEPROM(9, 0, 1, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(detector->ReleaseStop(9, 0), E_NOTIMPL);
}

}  // namespace
