// The family-B subdevice object over the scripted device model of the
// subdevice-object tests (support/com_fixture.h): the detector channels of
// that model stand for a family-B kind whose interface adds nothing to
// IKvoBase, and whose events go to the pump kind's ILCEvents point through
// the generic kind-events proxy. The station-side sinks record what reaches
// them. Used on the test's thread; the _mt_ tests fire from others.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "com_fixture.h"
#include "familyb/COMBase.h"
#include "kvo/base/assert.h"
#include "recording_sinks.h"

namespace fbtest {

// The identifiers of an object's connection points in the order it lists
// them (at most four).
inline std::vector<IID> pointIids(IUnknown* object) {
    std::vector<IID> iids;
    IConnectionPointContainer* container = nullptr;
    if (object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)) != S_OK)
        return iids;
    IEnumConnectionPoints* points = nullptr;
    if (container->EnumConnectionPoints(&points) == S_OK) {
        IConnectionPoint* found[4] = {};
        ULONG fetched = 0;
        points->Next(4, found, &fetched);
        for (ULONG i = 0; i < fetched; ++i) {
            IID iid{};
            found[i]->GetConnectionInterface(&iid);
            iids.push_back(iid);
            found[i]->Release();
        }
        points->Release();
    }
    container->Release();
    return iids;
}

class COMFamilyB_Channel
    : public kvo::sdk::familyb::COMBase<
          IKvoBase, kvo::sdk::familyb::KindEventsProxy<COMFamilyB_Channel, I_LCEvents, &DIID_ILCEvents>,
          &DIID_ILCEvents, COMFamilyB_Channel, &comtest::CLSID_FakeDetector> {
public:
    // The tests read the print map by its keys.
    const CSDKPrintMap& PrintMap() const { return m_PrintMap; }
};

class LCEventsSink final : public sdktest::BaseEventsSink<ILCEvents> {
public:
    LCEventsSink() : BaseEventsSink(DIID_ILCEvents) {}
};

// One object over a fresh module; `object` is its IKvoBase.
class FamilyBObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CComObject<COMFamilyB_Channel>::CreateInstance(&m_pObject), S_OK);
        m_pObject->AddRef();
        ASSERT_EQ(m_pObject->QueryInterface(IID_IKvoBase, reinterpret_cast<void**>(&object)), S_OK);
    }
    void TearDown() override {
        if (object) object->Release();
        if (m_pObject) m_pObject->Release();
    }

    template <class Q>
    Q* query(const IID& iid) {
        Q* q = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&q)), S_OK);
        return q;
    }
    CDevice* device(long devNo) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return FindDevice(devNo);
    }
    comtest::ScriptDetector* channel(long devNo, long ch) {
        CDevice* d = device(devNo);
        return d ? dynamic_cast<comtest::ScriptDetector*>(d->GetSubDevice(ch, comtest::CLSID_FakeDetector))
                 : nullptr;
    }
    // The connection point of `iid`, with a reference for the caller.
    IConnectionPoint* point(const IID& iid) {
        IConnectionPointContainer* container = query<IConnectionPointContainer>(IID_IConnectionPointContainer);
        IConnectionPoint* p = nullptr;
        if (container) {
            EXPECT_EQ(container->FindConnectionPoint(iid, &p), S_OK);
            container->Release();
        }
        return p;
    }

    comtest::ComModule m_module;
    kvo::base::AssertCapture m_asserts;
    CComObject<COMFamilyB_Channel>* m_pObject = nullptr;
    IKvoBase* object = nullptr;
};

}  // namespace fbtest
