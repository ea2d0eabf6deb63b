// The Pemra collector object as the station drives it: each IFRC call ends
// in one call of the device's collector and maps its answer, the vial check
// measures against the configured racks and says why in ErrBuffer, a refused
// LC method still answers S_OK, a device number without a device or a null
// ErrBuffer is refused before the collector is asked, the object answers
// for vial identification without offering it, and the collector's events
// reach the station's collector sink.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMPemra_FRC.h"
#include "KeyNode.h"
#include "PemraDevice.h"
#include "PemraFactory.h"
#include "PemraROConfig.h"
#include "PemraRacks.h"
#include "Pemra_FRC.h"
#include "kvo/base/assert.h"
#include "pemra_app_fixture.h"

namespace {

// A collector that records the host operations it is asked and answers as
// told; its vial check is the module's own (the rule under test).
class PemraRecordingCollector : public CPemra_FRC {
public:
    // The four overrides answer straight from Note, so the device behind the collector plays no
    // part in the result. CheckVial is not among them and therefore never appears in m_Calls.
    bool StartCollecting() override { return Note("StartCollecting"); }
    bool StopCollecting() override { return Note("StopCollecting"); }
    // The comma operator stores the vial first and then returns Note's answer, so the argument is
    // kept even when the collector is told to refuse.
    bool SetVial(long vial) override { return m_nVialSeen = vial, Note("SetVial"); }
    bool SetLCMethod(CKeyNode* method) override { return m_pMethodSeen = method, Note("SetLCMethod"); }

    std::vector<std::string> m_Calls;
    // One answer serves all four operations; a test flips it to false to play a collector that
    // refuses.
    bool m_bAnswer = true;
    // Starts at -1, a value the SetVial row never passes, so the 5 expected later can only come
    // from a call.
    long m_nVialSeen = -1;
    CKeyNode* m_pMethodSeen = nullptr;

private:
    // The name is recorded before the answer is given, so a refused operation counts as a call as
    // well.
    bool Note(const char* op) {
        m_Calls.push_back(op);
        return m_bAnswer;
    }
};

class PemraRecordingFactory : public CPemraFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        // Only the collector kind gets a recorder; any other kind gets null. The remaining factory
        // slots are inherited from CPemraFactory unchanged.
        if (!IsEqualGUID(kind, PEMRA_CLSID_FRC)) return nullptr;
        auto* sub = new PemraRecordingCollector;
        // Init ties the recorder to its device before the caller receives it.
        sub->Init(device);
        return sub;
    }
};

// The station's collector sink: records the events it gets as text.
class PemraFrcEventsSink : public IFRCEvents {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The sink answers to three identifiers with the same pointer and counts one reference for
        // each success. For any other identifier the out pointer is cleared, as COM requires, so
        // the caller never keeps a stale value.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_IFRCEvents)) {
            *ppv = static_cast<IFRCEvents*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override { return --m_nRefs; }  // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // An event that came through the dispatch entry would be recorded as "Invoke" and would break
    // the exact list comparison in the event test.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return Note("Invoke");
    }
    HRESULT OnError(LONG, LONG, LONG, LONG, BSTR) override { return Note("OnError"); }
    HRESULT OnStart(LONG, LONG, LONG, LONG, LONG) override { return Note("OnStart"); }
    HRESULT OnEvent(LONG, LONG, LONG, LONG, LONG, DOUBLE, BSTR, LONG, LONG) override { return Note("OnEvent"); }
    // The arguments go into the text in call order: device 1, channel 0, signal 3 and count 4
    // become "OnAuxiliarySignal 1,0,3,4".
    HRESULT OnAuxiliarySignal(LONG dev, LONG channel, LONG signal, LONG count) override {
        return Note("OnAuxiliarySignal " + std::to_string(dev) + "," + std::to_string(channel) + "," +
                    std::to_string(signal) + "," + std::to_string(count));
    }
    HRESULT OnStateChanged(LONG dev, LONG channel, LONG param) override {
        return Note("OnStateChanged " + std::to_string(dev) + "," + std::to_string(channel) + "," +
                    std::to_string(param));
    }

    std::vector<std::string> m_Events;
    // Starts at 1 for the test that declares the sink, so a count back at 1 means that every
    // reference taken by others was returned.
    ULONG m_nRefs = 1;

private:
    HRESULT Note(std::string text) {
        m_Events.push_back(std::move(text));
        return S_OK;
    }
};

class PemraComFrcTest : public PemraRegisteredModule<PemraRecordingFactory> {
protected:
    // The base fixture is built first, so its collector can be fetched here. The cast gives null
    // if it is not the recorder, which is why the tests that use it assert the pointer first.
    PemraComFrcTest() : m_pCollector(dynamic_cast<PemraRecordingCollector*>(Collector())) {
        // CreateInstance returns an object with a reference count of zero; the QueryInterface call
        // takes the first reference, which the fixture owns. If either step fails m_pObject stays
        // null, and the tests assert on it because a constructor cannot use ASSERT macros.
        CComObject<COMPemra_FRC>* object = nullptr;
        if (CComObject<COMPemra_FRC>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_IFRC, reinterpret_cast<void**>(&m_pObject));
    }
    ~PemraComFrcTest() override {
        // This runs before the base fixture's destructor, so the object is let go while the
        // registered module is still there.
        if (m_pObject) m_pObject->Release();
    }
    // Writes the racks directly into the device's own configuration object. A failed ASSERT_NE
    // returns from this helper only; the calling test goes on with the racks it had.
    void SetRacks(int a, int b) {
        auto* ro = dynamic_cast<CPemraROConfig*>(m_pDevice->GetROConfig());
        ASSERT_NE(ro, nullptr);
        ro->m_nRackA = a;
        ro->m_nRackB = b;
    }
    // The check's answer and the text ErrBuffer received.
    HRESULT Check(long vial, std::wstring& text) {
        BSTR errors = nullptr;
        const HRESULT hr = m_pObject->CheckVial(1, 0, vial, &errors);
        // A null buffer becomes "<null>" so that it differs from an empty text: the accepted
        // vials, which expect an empty string, also prove that a string was handed back. The text
        // is copied before the BSTR is freed, and SysFreeString accepts null.
        text = errors ? std::wstring(errors) : std::wstring(L"<null>");
        SysFreeString(errors);
        return hr;
    }

    PemraRecordingCollector* m_pCollector;
    IFRC* m_pObject = nullptr;
};

using PemraFrcCall = std::function<HRESULT(IFRC*, LONG devNo)>;

// One row serves several tests: op is both the trace label and the exact text expected in m_Calls,
// and the device number is left open so that the same call can be made with 1 and with 7.
struct PemraFrcCase {
    const char* op;  // the collector operation the call ends in
    PemraFrcCall call;
};

std::vector<PemraFrcCase> PemraCollectorCalls() {
    // Static, so the lambda can use it without a capture and its address stays valid after the
    // vector has been returned.
    static CKeyNode lcMethod(L"LCMethod");
    return {
        {"SetVial", [](IFRC* o, LONG dev) { return o->SetVial(dev, 0, 5); }},
        {"StartCollecting", [](IFRC* o, LONG dev) { return o->StartCollecting(dev, 0); }},
        {"StopCollecting", [](IFRC* o, LONG dev) { return o->StopCollecting(dev, 0); }},
        {"SetLCMethod",
         [](IFRC* o, LONG dev) { return o->SetLCMethod(dev, 0, reinterpret_cast<BYTE*>(&lcMethod), 123); }},
    };
}

TEST_F(PemraComFrcTest, EachCallEndsInOneCollectorCallAndMapsItsAnswer) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    for (bool answer : {true, false}) {
        m_pCollector->m_bAnswer = answer;
        for (const PemraFrcCase& c : PemraCollectorCalls()) {
            SCOPED_TRACE(testing::Message() << c.op << (answer ? " true" : " false"));
            // Cleared before each call, so the comparison below demands exactly one operation,
            // with no extra or repeated one.
            m_pCollector->m_Calls.clear();
            // A refused LC method is a failure too: the collector's delays
            // come from its gradient.
            const HRESULT expected = answer ? S_OK : E_FAIL;
            EXPECT_EQ(c.call(m_pObject, 1), expected);
            EXPECT_EQ(m_pCollector->m_Calls, std::vector<std::string>{c.op});
        }
    }
    EXPECT_EQ(m_pCollector->m_nVialSeen, 5);
}

TEST_F(PemraComFrcTest, TheLCMethodTreeReachesTheCollectorUnchanged) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    CKeyNode lcMethod(L"LCMethod");
    // The node's address travels as a BYTE pointer, and the recorder must see that same address,
    // so no copy is made on the way. The last argument is -1 here and 123 in the table, and the
    // call succeeds with both.
    EXPECT_EQ(m_pObject->SetLCMethod(1, 0, reinterpret_cast<BYTE*>(&lcMethod), -1), S_OK);
    EXPECT_EQ(m_pCollector->m_pMethodSeen, &lcMethod);
}

TEST_F(PemraComFrcTest, ADeviceNumberWithoutDeviceIsAnInvalidArgument) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    for (const PemraFrcCase& c : PemraCollectorCalls()) {
        SCOPED_TRACE(c.op);
        // These are the same rows that reach the collector with device number 1.
        EXPECT_EQ(c.call(m_pObject, 7), E_INVALIDARG);
    }
    BSTR errors = nullptr;
    EXPECT_EQ(m_pObject->CheckVial(7, 0, 1, &errors), E_INVALIDARG);
    // The refusal leaves the caller's null pointer untouched, so there is no string to free.
    EXPECT_EQ(errors, nullptr);
    EXPECT_TRUE(m_pCollector->m_Calls.empty());
}

TEST_F(PemraComFrcTest, TheVialCheckMeasuresAgainstBothRacks) {
    ASSERT_NE(m_pObject, nullptr);
    // The first rack counts 48 tubes and the second 36 in the sum rows, so 84 is the last vial
    // accepted and 85 the first refused. Vials count from 1, which makes 0 and negative numbers
    // failures, and rack B is enough when rack A is none.
    struct {
        const char* name;
        int rackA, rackB;
        long vial;
        HRESULT result;
        const wchar_t* text;
    } const cases[] = {
        {"vial 0", PEMRA_RACK_RK8, PEMRA_RACK_RK8, 0, E_FAIL, L"Tube 0 is not supported."},
        {"first tube", PEMRA_RACK_RK8, PEMRA_RACK_RK8, 1, S_OK, L""},
        {"the racks' sum", PEMRA_RACK_RK8, PEMRA_RACK_RK21, 48 + 36, S_OK, L""},
        {"one past the sum", PEMRA_RACK_RK8, PEMRA_RACK_RK21, 48 + 36 + 1, E_FAIL, L"Tube 85 is not supported."},
        {"rack B alone", PEMRA_RACK_NONE, PEMRA_RACK_RK40, 24, S_OK, L""},
        {"racks none", PEMRA_RACK_NONE, PEMRA_RACK_NONE, 1, E_FAIL, L"Tube 1 is not supported."},
        {"negative vial", PEMRA_RACK_RK8, PEMRA_RACK_RK8, -3, E_FAIL, L"Tube -3 is not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both racks are set for every row, so no row depends on the one before it.
        SetRacks(c.rackA, c.rackB);
        std::wstring text;
        EXPECT_EQ(Check(c.vial, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(PemraComFrcTest, ANullErrBufferIsReportedAndRefusedBeforeTheCheck) {
    ASSERT_NE(m_pObject, nullptr);
    kvo::base::AssertCapture reports;
    // The racks and vial 1 are a combination that passes the check, so the null pointer is the
    // only reason left for refusal.
    SetRacks(PEMRA_RACK_RK8, PEMRA_RACK_RK8);
    EXPECT_EQ(m_pObject->CheckVial(1, 0, 1, nullptr), E_INVALIDARG);
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.reports()[0].source, L"COMFRC");
    EXPECT_EQ(reports.reports()[0].expression, L"ErrBuffer");
}

TEST_F(PemraComFrcTest, VialIdentificationIsAnsweredButNotOffered) {
    ASSERT_NE(m_pObject, nullptr);
    IVialIdentification* vial = nullptr;
    ASSERT_EQ(m_pObject->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&vial)), S_OK);
    ASSERT_NE(vial, nullptr);
    // The interface can be obtained, but its one call here answers E_NOTIMPL; a caller has to look
    // at that result and not just at QueryInterface.
    EXPECT_EQ(vial->IdentifyVial(1, 0, 1, 2, 3, 4), E_NOTIMPL);
    vial->Release();
    IDetector* detector = nullptr;
    EXPECT_EQ(m_pObject->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&detector)), E_NOINTERFACE);
    IKvoBase* base = nullptr;
    ASSERT_EQ(m_pObject->QueryInterface(IID_IKvoBase, reinterpret_cast<void**>(&base)), S_OK);
    base->Release();
}

TEST_F(PemraComFrcTest, TheCollectorsEventsReachTheStationsCollectorSink) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    // Declared outside the block so that the container and connection point are released before
    // the reference count is checked.
    PemraFrcEventsSink sink;
    {
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(m_pObject->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
                  S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(DIID_IFRCEvents, &point), S_OK);
        DWORD cookie = 0;
        // The sink is connected before the device is attached and before anything is fired, so
        // both events find it waiting.
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        // The station attaches the collector: the object binds its events.
        ASSERT_EQ(m_pObject->AddDev(1, -1), S_OK);
        // The collector passes only signal 3 and count 4; device 1 and channel 0 in the recorded
        // text are added on the way to the sink.
        m_pCollector->FireAuxiliarySignal(3, 4);
        m_pCollector->FireStateChanged(5);
        EXPECT_EQ(sink.m_Events, (std::vector<std::string>{"OnAuxiliarySignal 1,0,3,4", "OnStateChanged 1,0,5"}));
        // The connection has to end here because the sink lives on the stack, and a pointer kept
        // past the test would dangle.
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }
    EXPECT_EQ(sink.m_nRefs, 1u);
}

}  // namespace
