// Connection points: the dynamic sink array, advise/unadvise, enumerators.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "atlcom.h"

// Sinks are called straight through their tables, as the modules fire.
struct IKvoSinkA : public IUnknown {
    virtual HRESULT OnValue(LONG v) = 0;
};
// Binds the id that __uuidof(IKvoSinkA) yields, which the connection point takes as a template
// argument and the map uses for lookup.
KVO_INTERFACE_IID(IKvoSinkA, "{3C9D2E71-64A8-4B2F-8E10-5A7F9B3C0D01}");

struct IKvoSinkB : public IUnknown {
    virtual HRESULT OnText(LPCOLESTR s) = 0;
};
KVO_INTERFACE_IID(IKvoSinkB, "{3C9D2E71-64A8-4B2F-8E10-5A7F9B3C0D02}");

struct IKvoSource : public IUnknown {
    virtual HRESULT Ping() = 0;
};
KVO_INTERFACE_IID(IKvoSource, "{3C9D2E71-64A8-4B2F-8E10-5A7F9B3C0D03}");

namespace {

// The proxy a module writes: walks m_vec under the object's lock.
template <class T>
class CProxySinkA : public IConnectionPointImpl<T, &__uuidof(IKvoSinkA)> {
public:
    // Works in two passes: collect the connected sinks under the lock, then call them without it.
    // The result is the number of sinks called, whatever their OnValue returned.
    int Fire_OnValue(LONG v) {
        T* pT = static_cast<T*>(this);
        pT->Lock();
        std::vector<IKvoSinkA*> sinks;
        // Unadvise leaves a null slot behind instead of closing the gap, so the walk has to cover
        // the whole array and skip the empty slots.
        for (IUnknown** pp = this->m_vec.begin(); pp < this->m_vec.end(); ++pp)
            if (*pp) {
                // The downcast relies on Advise, which refuses an object that does not answer for
                // IKvoSinkA.
                auto* s = static_cast<IKvoSinkA*>(*pp);
                // Taken while the lock is held: once it is released, another thread may Unadvise
                // this sink, and the extra reference keeps it alive until OnValue has returned.
                s->AddRef();
                sinks.push_back(s);
            }
        // The lock is dropped before the calls, so a sink may advise or unadvise from its handler
        // and a slow sink does not hold up other threads.
        pT->Unlock();
        for (IKvoSinkA* s : sinks) {
            s->OnValue(v);
            s->Release();
        }
        return static_cast<int>(sinks.size());
    }
};

// One object with two connection points. Both are base classes of it, so the points share its
// lifetime and its lock but have separate sink arrays.
class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public IKvoSource,
                public IConnectionPointContainerImpl<CSource>,
                public CProxySinkA<CSource>,
                public IConnectionPointImpl<CSource, &__uuidof(IKvoSinkB)> {
public:
    BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(IKvoSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(__uuidof(IKvoSinkA))
    CONNECTION_POINT_ENTRY(__uuidof(IKvoSinkB))
    END_CONNECTION_POINT_MAP()

    HRESULT Ping() override { return S_OK; }
    // Both connection point bases have an m_vec, so the name must be qualified to pick the array
    // for IKvoSinkA.
    CComDynamicUnkArray& sinksA() { return CProxySinkA<CSource>::m_vec; }
};

// A sink that counts its calls and references.
class Sink final : public IKvoSinkA {
public:
    // Follows the COM contract: success hands out a counted pointer, failure sets the result to
    // null.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IKvoSinkA))) {
            *ppv = static_cast<IKvoSinkA*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the test itself, so a value of 1 means nobody else holds the sink.
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the tests keep their sinks on the stack.
    ULONG Release() override { return --refs; }
    HRESULT OnValue(LONG v) override {
        ++calls;
        last = v;
        return S_OK;
    }
    // Atomic because the threaded test advises, unadvises and fires from different threads.
    std::atomic<ULONG> refs{1};
    std::atomic<int> calls{0};
    // A plain field is enough: even in the threaded test a single thread does all the firing and
    // so all the writing.
    LONG last = 0;
};

class ConnectionPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CComObject<CSource>::CreateInstance(&source), S_OK);
        // CreateInstance returns an object whose count is still zero. This reference is the
        // fixture's own, and TearDown gives it back.
        source->AddRef();
        IConnectionPointContainer* cpc = nullptr;
        ASSERT_EQ(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
        ASSERT_EQ(cpc->FindConnectionPoint(__uuidof(IKvoSinkA), &pointA), S_OK);
        // The container pointer was needed just for the lookup. pointA carries its own reference.
        cpc->Release();
    }
    void TearDown() override {
        // A reference on the point keeps the source alive too, so it must go first for the next
        // Release to reach zero. The pointer is null if SetUp stopped early.
        if (pointA) pointA->Release();
        EXPECT_EQ(source->Release(), 0u);
        EXPECT_EQ(module.GetLockCount(), 0) << "enumerators and points left nothing alive";
    }

    // The ATL module has to exist before the first CComObject is created, since living objects are
    // counted in its lock count.
    CComModule module;
    CComObject<CSource>* source = nullptr;
    IConnectionPoint* pointA = nullptr;
};

TEST_F(ConnectionPointTest, SinkArrayCookiesSlotsAndGrowth) {
    Sink one, two;
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(pointA->Advise(&one, &c1), S_OK);
    ASSERT_EQ(pointA->Advise(&two, &c2), S_OK);
    // A cookie is the slot index plus one, so slot 0 gives 1 and slot 1 gives 2. That leaves 0
    // free to mean no connection.
    EXPECT_EQ(c1, 1u);
    EXPECT_EQ(c2, 2u);
    EXPECT_EQ(source->sinksA().GetSize(), 4) << "4 slots at first use";
    EXPECT_EQ(one.refs, 2u) << "the point holds the sink";

    // Both sinks are called, hence 2. After the first Unadvise the same call returns 1, because
    // the emptied slot is skipped.
    EXPECT_EQ(source->Fire_OnValue(5), 2);
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(two.calls, 1);
    EXPECT_EQ(two.last, 5);

    EXPECT_EQ(pointA->Unadvise(1), S_OK);
    EXPECT_EQ(one.refs, 1u);
    EXPECT_EQ(source->sinksA().GetAt(0), nullptr) << "the slot is emptied";
    EXPECT_EQ(source->sinksA().GetSize(), 4) << "the array keeps its size";
    EXPECT_EQ(source->Fire_OnValue(6), 1);
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(pointA->Unadvise(1), CONNECT_E_NOCONNECTION) << "already gone";
    EXPECT_EQ(pointA->Unadvise(99), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(pointA->Unadvise(0), CONNECT_E_NOCONNECTION);

    // The freed slot is taken again, then the array fills and doubles.
    Sink more[4];
    // With two still in slot 1, the new sinks take the free slots in order: slot 0 gives cookie 1,
    // slots 2 and 3 give 3 and 4. The fourth finds the array full, so it doubles from 4 to 8 and
    // slot 4 gives cookie 5.
    DWORD cookies[4] = {};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(pointA->Advise(&more[i], &cookies[i]), S_OK);
    EXPECT_EQ(cookies[0], 1u);
    EXPECT_EQ(cookies[1], 3u);
    EXPECT_EQ(cookies[2], 4u);
    EXPECT_EQ(cookies[3], 5u) << "the fifth sink grows the array";
    EXPECT_EQ(source->sinksA().GetSize(), 8);
    EXPECT_EQ(source->Fire_OnValue(7), 5);

    // Disconnecting works in any order, here starting with two at cookie 2. It must happen in the
    // test body, because the source lives until TearDown and the sinks on the stack do not.
    for (DWORD c : {2u, 1u, 3u, 4u, 5u}) EXPECT_EQ(pointA->Unadvise(c), S_OK);
    EXPECT_EQ(two.refs, 1u);
    for (Sink& s : more) EXPECT_EQ(s.refs, 1u);
}

TEST_F(ConnectionPointTest, AdviseChecksTheSinkInterfaceAndPointers) {
    CComObject<CSource>* other = nullptr;
    ASSERT_EQ(CComObject<CSource>::CreateInstance(&other), S_OK);
    other->AddRef();
    // Starts at a nonzero value so that the check below proves a refused Advise writes 0.
    DWORD cookie = 77;
    EXPECT_EQ(pointA->Advise(other->GetUnknown(), &cookie), CONNECT_E_CANNOTCONNECT)
        << "an object without the sink interface";
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(pointA->Advise(nullptr, &cookie), E_POINTER);
    Sink s;
    EXPECT_EQ(pointA->Advise(&s, nullptr), E_POINTER);
    // A call refused for its missing cookie pointer must not keep the reference it may have taken
    // on the sink.
    EXPECT_EQ(s.refs, 1u);
    other->Release();

    IID iid{};
    EXPECT_EQ(pointA->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, __uuidof(IKvoSinkA));
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(pointA->GetConnectionPointContainer(&cpc), S_OK);
    IUnknown* fromPoint = nullptr;
    // COM identity rule: asking one object for IUnknown through different interfaces gives the
    // same pointer, so comparing these two proves it is the same object.
    cpc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromPoint));
    EXPECT_EQ(fromPoint, source->GetUnknown()) << "the container is the source object";
    fromPoint->Release();
    // A non-null start value shows that a failed lookup clears the result.
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(0x1);
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    cpc->Release();

    IUnknown* pointUnknown = nullptr;
    ASSERT_EQ(pointA->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pointUnknown)), S_OK);
    // The point is a base of the source in C++, yet in COM it is an object with its own identity,
    // so it must not return the source's IUnknown.
    EXPECT_EQ(pointUnknown, static_cast<IUnknown*>(pointA)) << "the point answers for itself";
    pointUnknown->Release();
}

TEST_F(ConnectionPointTest, EnumConnectionsIsASnapshot) {
    Sink one, two;
    DWORD c1 = 0, c2 = 0, gone = 0;
    // This sink takes slot 0 and is then removed, so the enumerator has an empty slot to step over
    // before it reaches one and two.
    Sink dropped;
    pointA->Advise(&dropped, &gone);
    pointA->Advise(&one, &c1);
    pointA->Advise(&two, &c2);
    pointA->Unadvise(gone);

    IEnumConnections* e = nullptr;
    ASSERT_EQ(pointA->EnumConnections(&e), S_OK);
    CONNECTDATA cd[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(4, cd, &fetched), S_FALSE) << "fewer than asked for";
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(cd[0].pUnk, static_cast<IUnknown*>(&one));
    EXPECT_EQ(cd[0].dwCookie, c1);
    EXPECT_EQ(cd[1].dwCookie, c2);
    // Next hands out a reference with every pUnk, and the caller has to release it.
    for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();

    pointA->Unadvise(c1);
    // The two references are the test's own and the enumerator's. The point gave up its reference
    // in Unadvise.
    EXPECT_EQ(one.refs, 2u) << "the snapshot still holds the sink";
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    IEnumConnections* clone = nullptr;
    // Trace: Reset and Skip(1) put the original at position 1, where the clone is made. Skip(5)
    // then runs the original off the end, but the clone still delivers the second connection, c2.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(clone->Next(1, cd, &fetched), S_OK) << "the clone starts where the original was";
    EXPECT_EQ(cd[0].dwCookie, c2);
    cd[0].pUnk->Release();
    e->Release();
    clone->Release();
    // The clone holds references of its own, so the count returns to 1 only after both enumerators
    // are released.
    EXPECT_EQ(one.refs, 1u);
    pointA->Unadvise(c2);
    EXPECT_EQ(two.refs, 1u);
}

TEST_F(ConnectionPointTest, EnumConnectionPointsInMapOrder) {
    IEnumConnectionPoints* e = nullptr;
    ASSERT_EQ(source->EnumConnectionPoints(&e), S_OK);
    IConnectionPoint* points[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(3, points, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID iid{};
    points[0]->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, __uuidof(IKvoSinkA));
    // The points are parts of the source, so enumerating hands out the same pointer that
    // FindConnectionPoint gave, not a new object.
    EXPECT_EQ(points[0], pointA);
    points[1]->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, __uuidof(IKvoSinkB));
    for (ULONG i = 0; i < fetched; ++i) points[i]->Release();
    // The count pointer may be null when a single element is asked for. The enumerator is already
    // at its end, so the answer is S_FALSE.
    EXPECT_EQ(e->Next(1, points, nullptr), S_FALSE);
    EXPECT_EQ(e->Next(2, points, nullptr), E_POINTER) << "more than one needs a count";
    e->Release();
}

TEST_F(ConnectionPointTest, AdviseAndFireFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    Sink sinks[kThreads];
    std::atomic<bool> stop{false};
    std::thread firer([&] {
        while (!stop) source->Fire_OnValue(1);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                DWORD cookie = 0;
                // Each thread uses its own sink and drops the connection at once, so at most four
                // sinks are connected at any moment.
                if (pointA->Advise(&sinks[t], &cookie) == S_OK) pointA->Unadvise(cookie);
            }
        });
    // The advising threads finish before the firing one is told to stop, so firing overlaps their
    // whole run.
    for (auto& th : threads) th.join();
    stop = true;
    firer.join();
    // Checked after the firing thread has ended, since Fire_OnValue holds temporary references
    // while it calls.
    for (Sink& s : sinks) EXPECT_EQ(s.refs, 1u);
    // Four connections at a time fit into 4 slots. Without reuse, 4 times 300 rounds would push
    // the array far past 8.
    EXPECT_LE(source->sinksA().GetSize(), 8) << "freed slots are reused";
}

// A point with room for one sink only.
class CSmallSource : public CComObjectRootEx<CComSingleThreadModel>,
                     public IConnectionPointContainerImpl<CSmallSource>,
                     public IConnectionPointImpl<CSmallSource, &__uuidof(IKvoSinkA), CComUnkArray<1>> {
public:
    BEGIN_COM_MAP(CSmallSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CSmallSource)
    CONNECTION_POINT_ENTRY(__uuidof(IKvoSinkA))
    END_CONNECTION_POINT_MAP()
};

// CComUnkArray<1> has a single slot and cannot grow, so a second sink is refused until the first
// one is disconnected.
TEST(FixedSinkArray, RefusesBeyondItsSize) {
    CComModule module;
    CComObject<CSmallSource>* source = nullptr;
    ASSERT_EQ(CComObject<CSmallSource>::CreateInstance(&source), S_OK);
    source->AddRef();
    Sink a, b;
    DWORD ca = 0, cb = 0;
    EXPECT_EQ(AtlAdvise(source->GetUnknown(), &a, __uuidof(IKvoSinkA), &ca), S_OK);
    EXPECT_EQ(ca, 1u);
    EXPECT_EQ(AtlAdvise(source->GetUnknown(), &b, __uuidof(IKvoSinkA), &cb), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(b.refs, 1u) << "a refused sink is not kept";
    EXPECT_EQ(AtlUnadvise(source->GetUnknown(), __uuidof(IKvoSinkA), ca), S_OK);
    EXPECT_EQ(AtlAdvise(source->GetUnknown(), &b, __uuidof(IKvoSinkA), &cb), S_OK);
    // The map has no entry for this interface, so the search for a point fails before any sink is
    // looked at.
    EXPECT_EQ(AtlAdvise(source->GetUnknown(), &a, IID_IDispatch, &ca), CONNECT_E_NOCONNECTION);
    // Sink b is deliberately still connected here, to show that destroying the source gives its
    // reference back.
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(b.refs, 1u) << "the point releases its sinks when the object goes";
    EXPECT_EQ(module.GetLockCount(), 0);
}

}  // namespace
