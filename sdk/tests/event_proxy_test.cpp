// The event proxies: cookie rule, sink calls through the tables, strings,
// references, and the two points kept apart.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kvo/base/assert.h"
#include "recording_sinks.h"

using sdktest::CEventSource;
using sdktest::DetectorSink;
using sdktest::ErrorsSink;

namespace {

// Drives a CEventSource through its two connection points and compares what recording sinks heard
// with what was fired. The fixture takes one reference on the object, its container and each
// point; tests connect sinks with advise() and fire through kind() or errors(). The last argument
// of a firing call is the cookie, which picks all sinks (0) or one position. Sink reference counts
// serve as the leak check: 1 is the sink's own reference, 2 means a point holds it too.
class EventProxies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CComObject<CEventSource>::CreateInstance(&m_object), S_OK);
        // CreateInstance hands back an object with a count of zero; without this AddRef, the first
        // QueryInterface and Release pair would destroy it.
        m_object->AddRef();
        ASSERT_EQ(m_object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&m_container)),
                  S_OK);
        ASSERT_EQ(m_container->FindConnectionPoint(DIID_IDetectorEvents, &m_kindPoint), S_OK);
        ASSERT_EQ(m_container->FindConnectionPoint(DIID_IErrors, &m_errorsPoint), S_OK);
    }
    void TearDown() override {
        m_kindPoint->Release();
        m_errorsPoint->Release();
        m_container->Release();
        // Goes last: the object is destroyed here at the latest, while the sinks, being fixture
        // members, still exist to be released.
        m_object->Release();
    }
    DWORD advise(IConnectionPoint* point, IUnknown* sink) {
        DWORD cookie = 0;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
        return cookie;
    }

    // The sinks outlive the object, which releases those still connected.
    DetectorSink m_kindSinks[4];
    ErrorsSink m_errorSinks[3];
    CComObject<CEventSource>* m_object = nullptr;
    IConnectionPointContainer* m_container = nullptr;
    IConnectionPoint* m_kindPoint = nullptr;
    IConnectionPoint* m_errorsPoint = nullptr;
};

// Each firing operation of the kind's point reaches the sink method of its
// dispatch identifier with the arguments in order and the cookie dropped.
TEST_F(EventProxies, EveryKindEventReachesItsSinkMethodWithItsArguments) {
    DetectorSink &sink = m_kindSinks[0];
    // The cookie that Advise gave is passed back as the last argument, so these events are aimed
    // at this one sink. It must not show up in the recorded arguments below.
    long cookie = static_cast<long>(advise(m_kindPoint, &sink));
    ICOMDetectorEvents* events = m_object->kind();
    events->OnError(1, 2, 3, 4, L"lamp", cookie);
    events->OnStart(1, 2, 5, 6, 7, cookie);
    events->OnEvent(1, 2, 3, 4, 5, 2.5, L"inject", 8, 9, cookie);
    events->OnAuxiliarySignal(1, 2, 10, 11, cookie);
    events->OnStateChanged(1, 2, 12, cookie);
    events->OnData(1, 2, 13, cookie);
    events->OnEndData(1, 2, 14, cookie);

    std::vector<std::pair<std::string, std::wstring>> expected = {
        {"OnError", L"1,2,3,4,lamp"},
        {"OnStart", L"1,2,5,6,7"},
        {"OnEvent", L"1,2,3,4,5,2.500000,inject,8,9"},
        {"OnAuxiliarySignal", L"1,2,10,11"},
        {"OnStateChanged", L"1,2,12"},
        {"OnData", L"1,2,13"},
        {"OnEndData", L"1,2,14"},
    };
    auto calls = sink.calls();
    // Fatal on a mismatch, since the loop indexes calls by the length of expected.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].name, expected[i].first);
        EXPECT_EQ(calls[i].args, expected[i].second) << calls[i].name;
    }
    EXPECT_EQ(sink.refs(), 2) << "the point keeps one reference, the walk none";
    EXPECT_EQ(m_kindPoint->Unadvise(static_cast<DWORD>(cookie)), S_OK);
    EXPECT_EQ(sink.refs(), 1);
}

TEST_F(EventProxies, CookieZeroReachesEverySinkInPositionOrderAndCookieNOnlyItsSink) {
    DetectorSink &a = m_kindSinks[0], &b = m_kindSinks[1], &c = m_kindSinks[2];
    DWORD ca = advise(m_kindPoint, &a), cb = advise(m_kindPoint, &b), cc = advise(m_kindPoint, &c);
    ASSERT_EQ(ca, 1u);
    ASSERT_EQ(cb, 2u);
    ASSERT_EQ(cc, 3u);
    std::vector<std::string> order;
    // The three callbacks write to one shared list, because the separate call records could not
    // show the order between sinks.
    a.onCall = [&] { order.push_back("a"); };
    b.onCall = [&] { order.push_back("b"); };
    c.onCall = [&] { order.push_back("c"); };

    m_object->kind()->OnData(1, 0, 5, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

    order.clear();
    // Cookie 2 is the one b was given, so a and c must stay silent.
    m_object->kind()->OnData(1, 0, 5, 2);
    EXPECT_EQ(order, (std::vector<std::string>{"b"}));

    // The second unadvised: cookie 0 reaches the first and the third.
    ASSERT_EQ(m_kindPoint->Unadvise(cb), S_OK);
    order.clear();
    m_object->kind()->OnStateChanged(1, 0, 3, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
    // Its freed position goes to the next sink.
    DetectorSink &d = m_kindSinks[3];
    EXPECT_EQ(advise(m_kindPoint, &d), 2u);
}

TEST_F(EventProxies, ACookieThatNamesNoSinkReachesNobody) {
    DetectorSink &a = m_kindSinks[0], &b = m_kindSinks[1];
    advise(m_kindPoint, &a);
    DWORD cb = advise(m_kindPoint, &b);
    ASSERT_EQ(m_kindPoint->Unadvise(cb), S_OK);
    // Cookie 2 names the position b has just freed, 3, 4, 5 and 1000 name positions never filled
    // here, and -1 is below the range. The sink a, still connected at 1, would show a cookie
    // wrongly taken as a broadcast.
    for (long cookie : {2L, 3L, 4L, 5L, 1000L, -1L}) m_object->kind()->OnData(1, 0, 1, cookie);
    EXPECT_TRUE(a.calls().empty());
    EXPECT_TRUE(b.calls().empty());
    // Nothing connected at all.
    m_object->errors()->OnError(1, 0, 1, 1, L"x", 0);
}

TEST_F(EventProxies, EachModuleSideInterfaceFiresAtItsOwnPoint) {
    DetectorSink &kind = m_kindSinks[0];
    ErrorsSink &errors = m_errorSinks[0];
    advise(m_kindPoint, &kind);
    advise(m_errorsPoint, &errors);
    // OnError exists on both interfaces, so the codes 4001 and 4002 tell which point each call
    // went through.
    m_object->errors()->OnError(1, 0, 2, 4001, L"via errors", 0);
    m_object->kind()->OnError(1, 0, 2, 4002, L"via kind", 0);
    m_object->errors()->OnBarcodeID(1, 0, 7, L"BC-7", 0);
    // Just one call: neither the error nor the barcode fired through errors() may leak to this
    // point.
    ASSERT_EQ(kind.calls().size(), 1u);
    EXPECT_EQ(kind.calls()[0].args, L"1,0,2,4002,via kind");
    ASSERT_EQ(errors.names(), (std::vector<std::string>{"OnError", "OnBarcodeID"}));
    EXPECT_EQ(errors.calls()[0].args, L"1,0,2,4001,via errors");
    EXPECT_EQ(errors.calls()[1].args, L"1,0,7,BC-7");
}

TEST_F(EventProxies, TextsArriveAsOneBstrForEverySinkAndANullTextAsANullBstr) {
    ErrorsSink &a = m_errorSinks[0], &b = m_errorSinks[1];
    advise(m_errorsPoint, &a);
    advise(m_errorsPoint, &b);
    m_object->errors()->OnBarcodeID(1, 0, 3, L"vial-3", 0);
    // The null text must reach the sink as null; the recorder writes it as <null>, which keeps it
    // apart from a text without characters.
    m_object->errors()->OnError(1, 0, 1, 2, nullptr, 0);
    m_object->errors()->OnEvent(1, 0, 1, 2, 3, 0.25, L"", 0, 0, 0);
    auto ca = a.calls(), cb = b.calls();
    ASSERT_EQ(ca.size(), 3u);
    ASSERT_EQ(cb.size(), 3u);
    EXPECT_NE(ca[0].text, nullptr);
    // Equal pointers in both records show that the string is made once per firing and shared, not
    // made again for each sink.
    EXPECT_EQ(ca[0].text, cb[0].text) << "one string per firing";
    EXPECT_EQ(ca[1].text, nullptr);
    EXPECT_EQ(ca[1].args, L"1,0,1,2,<null>");
    EXPECT_NE(ca[2].text, nullptr) << "an empty text is an empty string, not a null one";
    EXPECT_EQ(ca[2].args, L"1,0,1,2,3,0.250000,,0,0");
}

// A failing or throwing sink: the failure is ignored, the exception reaches
// the firing code, and every reference the walk took is given back (the
// event's string is freed on the way: the address-sanitizer run checks it).
TEST_F(EventProxies, SinkFailuresAreIgnoredAndAThrowingSinkLeavesNoReferenceBehind) {
    DetectorSink &failing = m_kindSinks[0], &next = m_kindSinks[1], &throwing = m_kindSinks[2];
    // Stays set for the whole test, so the second firing also passes a failing sink before it
    // reaches the thrower.
    failing.result = E_FAIL;
    advise(m_kindPoint, &failing);
    advise(m_kindPoint, &next);
    m_object->kind()->OnData(1, 0, 1, 0);
    EXPECT_EQ(next.calls().size(), 1u) << "a failing sink does not stop the walk";

    // Connected last, at position 3, so the walk has already called the other two when the
    // exception leaves it.
    advise(m_kindPoint, &throwing);
    throwing.onCall = [] { throw std::runtime_error("sink broke"); };
    EXPECT_THROW(m_object->kind()->OnError(1, 0, 1, 1, L"message that must be freed", 0), std::runtime_error);
    // Two references are the sink's own and the point's. A count of 3 would mean that the walk
    // kept its reference when the exception passed through.
    EXPECT_EQ(failing.refs(), 2);
    EXPECT_EQ(next.refs(), 2);
    EXPECT_EQ(throwing.refs(), 2);
    // One call from OnData and one from the OnError that threw.
    EXPECT_EQ(next.calls().size(), 2u) << "sinks before the thrower were called";
}

TEST_F(EventProxies, ASinkMayDisconnectAndConnectFromInsideItsCall) {
    DetectorSink &a = m_kindSinks[0], &b = m_kindSinks[1], &late = m_kindSinks[2];
    DWORD ca = advise(m_kindPoint, &a);
    advise(m_kindPoint, &b);
    // Runs in the middle of the walk. Unadvise frees position 1 and Advise gives it to late, so
    // the list changes at the very position being served.
    a.onCall = [&] {
        EXPECT_EQ(m_kindPoint->Unadvise(ca), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(m_kindPoint->Advise(&late, &cookie), S_OK);
    };
    m_object->kind()->OnData(1, 0, 1, 0);
    EXPECT_EQ(a.calls().size(), 1u);
    EXPECT_EQ(b.calls().size(), 1u) << "the walk goes on over its snapshot";
    EXPECT_TRUE(late.calls().empty()) << "a sink connected during a firing gets the next event";
    // During the call the sink must be kept alive by the walk, since the point has already let go
    // of it; afterwards only its own reference is left.
    EXPECT_EQ(a.refs(), 1) << "unadvised during its own call, released after it";
    // Cookie 1 now names late, so running the callback again would disconnect the wrong sink.
    a.onCall = nullptr;
    // The second event walks the new list: late in position 1, then b.
    m_object->kind()->OnData(1, 0, 1, 0);
    EXPECT_EQ(a.calls().size(), 1u);
    EXPECT_EQ(late.calls().size(), 1u);
}

TEST_F(EventProxies, DriverStartedIsReportedAndFiresNothing) {
    DetectorSink &sink = m_kindSinks[0];
    advise(m_kindPoint, &sink);
    // Must exist before the call, as it collects the assertion reports made while it is in scope.
    kvo::base::AssertCapture capture;
    m_object->kind()->OnDriverStarted(1, 0);
    EXPECT_TRUE(sink.calls().empty());
    auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, L"COMDetectorEventsProxy");
    // Source, line and expression are compared exactly, so moving the assertion to another line of
    // the proxy means changing this number too.
    EXPECT_EQ(reports[0].line, 49);
    EXPECT_EQ(reports[0].expression, L"false");
}

TEST_F(EventProxies, PointsAnswerOnlyTheirOwnIdentifiers) {
    IConnectionPoint* point = nullptr;
    // The object has points for IDetectorEvents and IErrors only, so a third event interface finds
    // none.
    EXPECT_EQ(m_container->FindConnectionPoint(DIID_IPDAEvents, &point), CONNECT_E_NOCONNECTION);
    IID iid{};
    EXPECT_EQ(m_kindPoint->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID_IDetectorEvents));
    // A sink without the point's interface cannot connect.
    ErrorsSink &wrongKind = m_errorSinks[0];
    // Starts at 99 so that the 0 checked below proves Advise clears the cookie even when it
    // refuses the sink.
    DWORD cookie = 99;
    EXPECT_EQ(m_kindPoint->Advise(&wrongKind, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
}

// Does without the fixture because the object has to die inside the test, with its sinks still in
// scope to be counted.
TEST(EventProxyObject, DestroyingTheObjectReleasesEveryConnectedSinkOnce) {
    CComObject<CEventSource>* object = nullptr;
    ASSERT_EQ(CComObject<CEventSource>::CreateInstance(&object), S_OK);
    object->AddRef();
    DetectorSink a, b;
    ErrorsSink e;
    using KindPoint = IConnectionPointImpl<CEventSource, &DIID_IDetectorEvents>;
    using ErrorsPoint = IConnectionPointImpl<CEventSource, &DIID_IErrors>;
    DWORD cookie = 0;
    // The object inherits Advise from both points, so the cast chooses which one is meant. The
    // cookie is overwritten each time, as nothing is unadvised here.
    ASSERT_EQ(static_cast<KindPoint*>(object)->Advise(&a, &cookie), S_OK);
    ASSERT_EQ(static_cast<KindPoint*>(object)->Advise(&b, &cookie), S_OK);
    ASSERT_EQ(static_cast<ErrorsPoint*>(object)->Advise(&e, &cookie), S_OK);
    EXPECT_EQ(a.refs(), 2);
    // No other interface pointer is held, so this drops the last reference and destroys the
    // object. A count of 1 on each sink then shows one release: 2 would be none.
    object->Release();
    EXPECT_EQ(a.refs(), 1);
    EXPECT_EQ(b.refs(), 1);
    EXPECT_EQ(e.refs(), 1);
}

}  // namespace
