// The family-B object's two connection points: cookies are slot numbers,
// the device model's events reach the kind's sinks or the IErrors sinks by
// the cookie rule, and a sink hears nothing after its Unadvise.
#include <string>
#include <vector>

#include "familyb_fixture.h"

using fbtest::FamilyBObject;
using fbtest::LCEventsSink;

namespace {

ICOMBaseEvents* fbKindView(CComObject<fbtest::COMFamilyB_Channel>* object) {
    return object->GetEventsView();
}

TEST_F(FamilyBObject, CookiesAreSlotNumbersAndFreedSlotsAreReused) {
    IConnectionPoint* kind = point(DIID_ILCEvents);
    ASSERT_NE(kind, nullptr);
    LCEventsSink sinks[6];
    DWORD cookies[6] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(kind->Advise(&sinks[i], &cookies[i]), S_OK);
    EXPECT_EQ((std::vector<DWORD>{cookies[0], cookies[1], cookies[2]}), (std::vector<DWORD>{1, 2, 3}));
    ASSERT_EQ(kind->Unadvise(2), S_OK);
    EXPECT_EQ(sinks[1].refs(), 1) << "the point let go of the sink";
    ASSERT_EQ(kind->Advise(&sinks[3], &cookies[3]), S_OK);
    EXPECT_EQ(cookies[3], 2u) << "the freed slot";
    ASSERT_EQ(kind->Advise(&sinks[4], &cookies[4]), S_OK);
    ASSERT_EQ(kind->Advise(&sinks[5], &cookies[5]), S_OK);
    EXPECT_EQ(cookies[4], 4u);
    EXPECT_EQ(cookies[5], 5u) << "the fifth connection grows the list";

    // Cookie 0 reaches the sinks in slot order, not in connection order; a
    // cookie that names no sink reaches nobody.
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) sinks[i].onCall = [&order, i] { order.push_back(i); };
    fbKindView(m_pObject)->OnStateChanged(1, 0, 7, 0);
    fbKindView(m_pObject)->OnStateChanged(1, 0, 8, 40);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 2, 4, 5})) << "slots 1 to 5";
    EXPECT_TRUE(sinks[1].calls().empty());

    // The point lists its connections as (sink, cookie) pairs in slot order.
    IEnumConnections* connections = nullptr;
    ASSERT_EQ(kind->EnumConnections(&connections), S_OK);
    CONNECTDATA listed[8] = {};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(8, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 5u);
    const LCEventsSink* bySlot[] = {&sinks[0], &sinks[3], &sinks[2], &sinks[4], &sinks[5]};
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(listed[i].dwCookie, i + 1);
        const void* expected = static_cast<const ILCEvents*>(bySlot[i]);
        EXPECT_EQ(static_cast<const void*>(listed[i].pUnk), expected);
        listed[i].pUnk->Release();
    }
    connections->Release();

    EXPECT_EQ(kind->Unadvise(2), S_OK);
    EXPECT_EQ(kind->Unadvise(2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(kind->Unadvise(40), CONNECT_E_NOCONNECTION) << "a cookie never given";
    for (DWORD c : {1u, 3u, 4u, 5u}) EXPECT_EQ(kind->Unadvise(c), S_OK);
    for (const LCEventsSink& s : sinks) EXPECT_EQ(s.refs(), 1);
    kind->Release();
}

// Two sinks on the kind's point and one on IErrors; the device model fires
// as it does in a run.
TEST_F(FamilyBObject, DeviceEventsReachTwoSinksUntilUnadvise) {
    IConnectionPoint* kind = point(DIID_ILCEvents);
    IConnectionPoint* errors = point(DIID_IErrors);
    ASSERT_TRUE(kind && errors);
    LCEventsSink a, b;
    sdktest::ErrorsSink e;
    DWORD ca = 0, cb = 0, ce = 0;
    ASSERT_EQ(kind->Advise(&a, &ca), S_OK);
    ASSERT_EQ(kind->Advise(&b, &cb), S_OK);
    ASSERT_EQ(errors->Advise(&e, &ce), S_OK);
    ASSERT_EQ(object->SetErrorCookie(1, 0, static_cast<LONG>(ce)), S_OK);
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    ASSERT_EQ(object->SetCookie(1, 0, 0), S_OK);
    ASSERT_EQ(object->SetCookie(1, 1, static_cast<LONG>(cb)), S_OK);

    channel(1, 0)->FireEvent(3, 12, 2, 1.5, L"purge", 4, 255);
    channel(1, 1)->FireStateChanged(5);
    device(1)->ReportDeviceError(2, 4001, L"over pressure", 0);

    ASSERT_EQ(a.names(), std::vector<std::string>{"OnEvent"});
    ASSERT_EQ(b.names(), (std::vector<std::string>{"OnEvent", "OnStateChanged"}));
    EXPECT_EQ(a.calls()[0].args, b.calls()[0].args) << "both sinks get the same arguments";
    EXPECT_EQ(a.calls()[0].args, L"1,0,3,12,2,1.500000,purge,4,255");
    EXPECT_EQ(a.calls()[0].text, b.calls()[0].text) << "one string for all sinks of a firing";
    EXPECT_EQ(b.calls()[1].args, L"1,1,5") << "a channel's cookie reaches its sink only";
    ASSERT_EQ(e.names(), std::vector<std::string>{"OnError"});
    EXPECT_NE(e.calls()[0].args.find(L"4001,over pressure"), std::wstring::npos);
    EXPECT_EQ(a.names().size(), 1u) << "an error fired through ICOMErrors reaches no kind sink";

    // OnError through the kind's view reaches the kind's sinks, not IErrors.
    fbKindView(m_pObject)->OnError(1, 0, 1, 17, nullptr, 0);
    EXPECT_EQ(a.names().back(), "OnError");
    EXPECT_EQ(a.calls().back().args, L"1,0,1,17,<null>");
    EXPECT_EQ(e.names().size(), 1u);
    static_cast<ICOMErrors*>(m_pObject)->OnBarcodeID(1, 0, 14, L"AB-14", 0);
    EXPECT_EQ(e.calls().back().args, L"1,0,14,AB-14");

    ASSERT_EQ(kind->Unadvise(ca), S_OK);
    channel(1, 0)->FireStateChanged(6);
    EXPECT_EQ(a.names().size(), 2u) << "nothing after Unadvise";
    EXPECT_EQ(b.names().back(), "OnStateChanged");
    EXPECT_EQ(b.calls().back().args, L"1,0,6");

    ASSERT_EQ(kind->Unadvise(cb), S_OK);
    ASSERT_EQ(errors->Unadvise(ce), S_OK);
    channel(1, 0)->FireStateChanged(7);
    device(1)->ReportDeviceError(2, 4002, L"leak", 0);
    EXPECT_EQ(b.names().size(), 4u) << "OnEvent, OnStateChanged, OnError, OnStateChanged and nothing after";
    EXPECT_EQ(e.names().size(), 2u);
    kind->Release();
    errors->Release();
}

// A sink that does not answer the point's interface is refused; sinks
// still connected when the object goes are released.
TEST_F(FamilyBObject, AdviseChecksTheSinkAndTheObjectReleasesItsSinks) {
    IConnectionPoint* kind = point(DIID_ILCEvents);
    ASSERT_NE(kind, nullptr);
    sdktest::ErrorsSink wrong;
    DWORD cookie = 0;
    EXPECT_EQ(kind->Advise(&wrong, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(kind->Advise(nullptr, &cookie), E_POINTER);
    LCEventsSink kept;
    ASSERT_EQ(kind->Advise(&kept, &cookie), S_OK);
    EXPECT_EQ(kept.refs(), 2);
    kind->Release();
    object->Release();
    object = nullptr;
    m_pObject->Release();
    m_pObject = nullptr;
    EXPECT_EQ(kept.refs(), 1) << "the destroyed object released its sink";
    EXPECT_EQ(wrong.refs(), 1);
}

}  // namespace
