// Events from the test server to two sinks advised on its connection point,
// called directly through the sinks' tables.
#include <atomic>
#include <vector>

#include <ocidl.h>

#include "KvoTestServer_h.h"
#include "e2e_support.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

// A station-side sink: counts references so the test can see that the
// server lets go of it, and records what it was told.
class EventSink : public _ITestEvents {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        // The event interface is a dispinterface, so a request for it, for IDispatch or for
        // IUnknown gets the same pointer; a sink that refused the event interface would be turned
        // away by Advise, as PlainUnknown is below.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__ITestEvents) {
            *object = static_cast<_ITestEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }  // lives on the test's stack

    // Never called: events arrive through the table, not through Invoke.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Counted although it fails, so the test can prove with a count of 0 that no event took
        // this route.
        ++m_invokes;
        return E_NOTIMPL;
    }

    HRESULT OnValueChanged(LONG value) override {
        m_values.push_back(value);
        return S_OK;
    }
    HRESULT OnMessage(BSTR text) override {
        // Kept as a wstring of the sink's own, because the caller frees its BSTR once Notify has
        // returned.
        m_messages.push_back(bstrText(text));
        return S_OK;
    }

    ULONG refs() const { return m_refs; }
    std::vector<LONG> m_values;
    std::vector<std::wstring> m_messages;
    int m_invokes = 0;

private:
    // Starts at 1 for the test's own hold on the stack object. A count back at 1 therefore means
    // the server holds nothing, and balanced calls never bring it to 0.
    ULONG m_refs = 1;
};

// A sink that offers nothing but IUnknown.
class PlainUnknown : public IUnknown {
public:
    // Answers IUnknown alone, so a query for the event interface fails and leaves the count
    // untouched.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    ULONG m_refs = 1;
};

class ConnectionPoints : public E2eTest {};

TEST_F(ConnectionPoints, TwoSinksGetEveryEventUntilUnadvised) {
    auto module = station::Module::load(kTestServer);
    ITestObject* object = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_TestObject, IID_ITestObject, &object), S_OK);

    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    IConnectionPoint* wrong = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(IID_ITestObject, &wrong), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(wrong, nullptr);
    ASSERT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point), S_OK);
    IID pointIid{};
    EXPECT_EQ(point->GetConnectionInterface(&pointIid), S_OK);
    EXPECT_EQ(pointIid, DIID__ITestEvents);

    // These live on the stack, so the server must drop its references before the test body ends.
    EventSink first, second;
    PlainUnknown plain;
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
    ASSERT_EQ(point->Advise(&first, &cookie1), S_OK);
    ASSERT_EQ(point->Advise(&second, &cookie2), S_OK);
    EXPECT_EQ(cookie1, 1u);
    EXPECT_EQ(cookie2, 2u);
    EXPECT_EQ(point->Advise(&plain, &cookie3), CONNECT_E_CANNOTCONNECT);
    // The refused Advise leaves no reference behind: the count is the initial 1 again.
    EXPECT_EQ(plain.m_refs, 1u);
    // Only more than 1 is required, since how many references the server takes per connection is
    // its own affair.
    EXPECT_GT(first.refs(), 1u) << "an advised sink is held";

    ASSERT_EQ(object->SetValue(42), S_OK);
    BSTR hello = SysAllocString(L"hello sinks");
    ASSERT_EQ(object->Notify(hello), S_OK);
    SysFreeString(hello);
    for (const EventSink* sink : {&first, &second}) {
        EXPECT_EQ(sink->m_values, std::vector<LONG>{42});
        EXPECT_EQ(sink->m_messages, std::vector<std::wstring>{L"hello sinks"});
        EXPECT_EQ(sink->m_invokes, 0);
    }

    // Unadvise the first: only the second hears the next event.
    ASSERT_EQ(point->Unadvise(cookie1), S_OK);
    EXPECT_EQ(first.refs(), 1u);
    // A cookie is spent after one Unadvise, and 99 was never handed out; both get the same answer.
    EXPECT_EQ(point->Unadvise(cookie1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(99), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(object->SetValue(7), S_OK);
    EXPECT_EQ(first.m_values, std::vector<LONG>{42});
    EXPECT_EQ(second.m_values, (std::vector<LONG>{42, 7}));
    LONG value = 0;
    EXPECT_EQ(object->GetValue(&value), S_OK);
    EXPECT_EQ(value, 7);

    // The remaining connection, enumerated.
    IEnumConnections* connections = nullptr;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[4] = {};
    ULONG fetched = 0;
    // Four are asked for and one connection is left, so Next fills one entry and returns S_FALSE,
    // which is a success code here.
    EXPECT_EQ(connections->Next(4, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, cookie2);
    EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(static_cast<_ITestEvents*>(&second)));
    // Next hands each entry over with a reference the caller owns. Keeping it would leave the
    // sink's count above 1 in the last check.
    data[0].pUnk->Release();
    connections->Release();

    // The object is released with the second sink still advised: it lets go.
    point->Release();
    container->Release();
    EXPECT_EQ(module->canUnloadNow(), S_FALSE);
    // Zero is reached only because the point and the container were released first, and it is this
    // last release that must free the second sink without an Unadvise.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(second.refs(), 1u);
    EXPECT_EQ(module->canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace kvo::e2e
