// The Ulvo detector object as the station drives it: each IDetector call
// ends in one call of the channel's detector, a null out-pointer is refused
// before the detector is asked, a channel without a detector answers
// E_INVALIDARG, and the object offers no vial identification.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMUlvo_Detector.h"
#include "UlvoClassIds.h"
#include "UlvoDevice.h"
#include "UlvoFactory.h"
#include "Ulvo_Detector.h"
#include "kvo/base/assert.h"
#include "ulvo_app_fixture.h"

namespace {

// A detector that records the operations it is asked and answers as told.
class UlvoRecordingDetector : public CUlvo_Detector {
public:
    // In these overrides the comma operator first stores or hands out the value and then returns
    // what Note returns. The out-values are therefore written even when the answer is false.
    bool ApplyMethod() override { return Note("ApplyMethod"); }
    bool GetRange(double& value) override { return value = 1.5, Note("GetRange"); }
    bool SetRange(double value) override { return m_dSeen = value, Note("SetRange"); }
    bool GetRate(double& value) override { return value = 5.0, Note("GetRate"); }
    bool SetRate(double value) override { return m_dSeen = value, Note("SetRate"); }
    bool GetBipolar(short& value) override { return value = 1, Note("GetBipolar"); }
    bool SetBipolar(short value) override { return m_dSeen = value, Note("SetBipolar"); }
    // The 7 does not depend on m_bAnswer, since this operation returns a number and has no way to
    // report failure.
    long GetDetectorType() override { return Note("GetDetectorType"), 7; }
    // On entry count is the room in data, on return the number of points. With room for 3 the
    // caller gets 42.0 in data[0] and a count of 1; with a null buffer or no room nothing is
    // written, though count still becomes 1.
    bool GetData(double* data, long& count) override {
        if (data && count > 0) data[0] = 42.0;
        count = 1;
        return Note("GetData");
    }
    bool GetBaseUnitY(CString& unit, CString& axis, bool& scalable, double& coef) override {
        unit = L"AU";
        axis = L"Absorbance";
        scalable = true;
        coef = 0.001;
        return Note("GetBaseUnitY");
    }
    bool GetBaseUnitX(CString& unit, CString& axis, bool& scalable, double& coef) override {
        unit = L"min";
        axis = L"Time";
        scalable = false;
        coef = 1.0;
        return Note("GetBaseUnitX");
    }

    std::vector<std::string> m_Calls;
    bool m_bAnswer = true;
    // The setters share this field, SetBipolar's short included, so it holds only the value of the
    // latest setter call.
    double m_dSeen = 0.0;

private:
    // Logs the operation before answering, so a call that is told to fail still shows up in
    // m_Calls.
    bool Note(const char* op) {
        m_Calls.push_back(op);
        return m_bAnswer;
    }
};

// Replaces only the subdevice step of the real factory, so the rest of the module is built as
// usual around the recording detector. Another kind gets null, and the new object is tied to its
// device before it is handed out.
class UlvoRecordingFactory : public CUlvoFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (!IsEqualGUID(kind, ULVO_CLSID_DETECTOR)) return nullptr;
        auto* sub = new UlvoRecordingDetector;
        sub->Init(device);
        return sub;
    }
};

class UlvoComDetectorTest : public UlvoRegisteredModule<UlvoRecordingFactory> {
protected:
    // The base fixture is complete before this initializer runs, so Detector() can already be
    // asked. The cast leaves null when the channel has no detector or one of another class, and so
    // the tests assert the pointer before using it.
    UlvoComDetectorTest() : m_pDetector(dynamic_cast<UlvoRecordingDetector*>(Detector())) {
        // ATL's CreateInstance returns an object with a reference count of zero. The
        // QueryInterface below takes the first reference, which m_pObject then owns; if either
        // step fails m_pObject stays null.
        CComObject<COMUlvo_Detector>* object = nullptr;
        if (CComObject<COMUlvo_Detector>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&m_pObject));
    }
    // Gives back the reference taken in the constructor. This body runs before the base fixture's
    // destructor, so the object is let go before that teardown starts.
    ~UlvoComDetectorTest() override {
        if (m_pObject) m_pObject->Release();
    }

    // Borrowed from the channel; this fixture does not delete it.
    UlvoRecordingDetector* m_pDetector;
    IDetector* m_pObject = nullptr;
};

using UlvoDetectorCall = std::function<HRESULT(IDetector*, LONG channel)>;

struct UlvoDetectorCase {
    const char* op;  // the detector operation the call ends in
    UlvoDetectorCall call;
};

// Every implemented call with valid out-pointers.
std::vector<UlvoDetectorCase> UlvoImplementedCalls() {
    // The lambdas below capture nothing and run after this function has returned, so their
    // out-values need static storage. The values are shared by the calls and keep their contents
    // from one round to the next, which is why the GetData entry sets count back to 4: the
    // detector leaves 1 in it.
    static double value;
    static short bipolar;
    static double data[4];
    static LONG count;
    static BSTR unit, axis;
    static SHORT scalable;
    static double coef;
    // GetType is left out, because its detector operation cannot answer false and so does not fit
    // the S_OK or E_FAIL pattern the entries are tested with.
    return {
        {"GetRange", [](IDetector* o, LONG ch) { return o->GetRange(1, ch, &value); }},
        {"SetRange", [](IDetector* o, LONG ch) { return o->SetRange(1, ch, 2.0); }},
        {"GetRate", [](IDetector* o, LONG ch) { return o->GetRate(1, ch, &value); }},
        {"SetRate", [](IDetector* o, LONG ch) { return o->SetRate(1, ch, 10.0); }},
        {"GetBipolar", [](IDetector* o, LONG ch) { return o->GetBipolar(1, ch, &bipolar); }},
        {"SetBipolar", [](IDetector* o, LONG ch) { return o->SetBipolar(1, ch, 1); }},
        {"ApplyMethod", [](IDetector* o, LONG ch) { return o->ApplyMethod(1, ch); }},
        {"GetData", [](IDetector* o, LONG ch) { return count = 4, o->GetData(1, ch, data, &count); }},
        {"GetBaseUnitY",
         [](IDetector* o, LONG ch) {
             // The caller owns the two strings on success and frees them here. After a failure
             // they are left alone: the static pointers may still hold the strings freed in an
             // earlier round, and freeing them again would corrupt the heap.
             const HRESULT hr = o->GetBaseUnitY(1, ch, &unit, &axis, &scalable, &coef);
             if (hr == S_OK) SysFreeString(unit), SysFreeString(axis);
             return hr;
         }},
        {"GetBaseUnitX",
         [](IDetector* o, LONG ch) {
             // Same ownership rule as for the Y unit: free on S_OK only.
             const HRESULT hr = o->GetBaseUnitX(1, ch, &unit, &axis, &scalable, &coef);
             if (hr == S_OK) SysFreeString(unit), SysFreeString(axis);
             return hr;
         }},
    };
}

TEST_F(UlvoComDetectorTest, EachCallEndsInOneCallOfTheChannelsDetector) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pDetector, nullptr);
    // Runs the whole list twice, first with a detector that succeeds and then with one that
    // refuses.
    for (bool answer : {true, false}) {
        m_pDetector->m_bAnswer = answer;
        for (const UlvoDetectorCase& c : UlvoImplementedCalls()) {
            SCOPED_TRACE(testing::Message() << c.op << (answer ? " true" : " false"));
            m_pDetector->m_Calls.clear();
            EXPECT_EQ(c.call(m_pObject, 0), answer ? S_OK : E_FAIL);
            // Comparing the whole log with a one-entry list catches a missing call, a wrong one
            // and an extra one alike.
            EXPECT_EQ(m_pDetector->m_Calls, std::vector<std::string>{c.op});
        }
    }
}

TEST_F(UlvoComDetectorTest, ValuesPassThroughBothWays) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pDetector, nullptr);
    double value = 0.0;
    EXPECT_EQ(m_pObject->GetRange(1, 0, &value), S_OK);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(m_pObject->SetRate(1, 0, 2.5), S_OK);
    EXPECT_EQ(m_pDetector->m_dSeen, 2.5);
    // The detector answers with a long while the interface hands out a BYTE; 7 fits both.
    BYTE type = 0;
    EXPECT_EQ(m_pObject->GetType(1, 0, &type), S_OK);
    EXPECT_EQ(type, 7);
    double data[3] = {};
    // Passes room for 3 points and expects 1 back, so the count has to travel in both directions.
    LONG count = 3;
    EXPECT_EQ(m_pObject->GetData(1, 0, data, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data[0], 42.0);
    BSTR unit = nullptr, axis = nullptr;
    SHORT scalable = 0;
    double coef = 0.0;
    // An assertion rather than an expectation, because building a std::wstring from a null BSTR
    // below would be undefined.
    ASSERT_EQ(m_pObject->GetBaseUnitY(1, 0, &unit, &axis, &scalable, &coef), S_OK);
    EXPECT_EQ(std::wstring(unit), L"AU");
    EXPECT_EQ(std::wstring(axis), L"Absorbance");
    // The detector's bool true arrives as the SHORT value 1, not as VARIANT_TRUE, which is -1.
    EXPECT_EQ(scalable, 1);
    EXPECT_EQ(coef, 0.001);
    SysFreeString(unit);
    SysFreeString(axis);
}

TEST_F(UlvoComDetectorTest, NullOutPointersAreRefusedBeforeTheDetectorIsAsked) {
    ASSERT_NE(m_pObject, nullptr);
    ASSERT_NE(m_pDetector, nullptr);
    BSTR unit = nullptr, axis = nullptr;
    SHORT scalable = 0;
    double coef = 1.0, data[2] = {};
    // The reports column lists the assert expressions a call must raise, in order. Four null
    // pointers in GetBaseUnitX give four reports, so checking goes on after the first bad one;
    // GetType refuses with the same code but raises none.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        std::vector<std::wstring> reports;
    } cases[] = {
        {"GetRange", [&] { return m_pObject->GetRange(1, 0, nullptr); }, {L"Value"}},
        {"GetRate", [&] { return m_pObject->GetRate(1, 0, nullptr); }, {L"Value"}},
        {"GetBipolar", [&] { return m_pObject->GetBipolar(1, 0, nullptr); }, {L"Value"}},
        {"GetData", [&] { return m_pObject->GetData(1, 0, data, nullptr); }, {L"Count"}},
        {"GetType", [&] { return m_pObject->GetType(1, 0, nullptr); }, {}},
        {"GetBaseUnitY unit", [&] { return m_pObject->GetBaseUnitY(1, 0, nullptr, &axis, &scalable, &coef); },
         {L"Unit"}},
        {"GetBaseUnitX all",
         [&] { return m_pObject->GetBaseUnitX(1, 0, nullptr, nullptr, nullptr, nullptr); },
         {L"Unit", L"AxisName", L"Scalable", L"CoefToBase"}},
        {"GetBaseUnitY coefficient", [&] { return m_pObject->GetBaseUnitY(1, 0, &unit, &axis, &scalable, nullptr); },
         {L"CoefToBase"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_pDetector->m_Calls.clear();
        // A fresh capture for each case, so reports() holds only what this one call raised.
        kvo::base::AssertCapture asserts;
        EXPECT_EQ(c.call(), E_INVALIDARG);
        EXPECT_TRUE(m_pDetector->m_Calls.empty());
        std::vector<std::wstring> reported;
        for (const auto& r : asserts.reports()) {
            reported.push_back(r.expression);
            EXPECT_EQ(r.source, L"COMBaseDetector");
        }
        EXPECT_EQ(reported, c.reports);
    }
    // Some of the refused calls did pass valid addresses for these strings. Both still being null
    // shows that nothing was allocated before the refusal, so there is nothing to free.
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(axis, nullptr);
}

TEST_F(UlvoComDetectorTest, AChannelWithoutDetectorIsAnInvalidArgument) {
    ASSERT_NE(m_pObject, nullptr);
    BYTE type = 0;
    // The number of asserts is left open here; only the source of those that do occur is checked.
    kvo::base::AssertCapture asserts;
    // Channel 3 has no detector in this setup. The out-pointers are valid, so the refusal can come
    // only from the channel lookup.
    for (const UlvoDetectorCase& c : UlvoImplementedCalls()) EXPECT_EQ(c.call(m_pObject, 3), E_INVALIDARG) << c.op;
    EXPECT_EQ(m_pObject->GetType(1, 3, &type), E_INVALIDARG);
    EXPECT_EQ(m_pObject->GetType(9, 0, &type), E_INVALIDARG) << "no such device";
    for (const auto& r : asserts.reports()) EXPECT_EQ(r.source, L"COMBaseDetector");
}

TEST_F(UlvoComDetectorTest, TheCallsItDoesNotOfferAreNotImplemented) {
    ASSERT_NE(m_pObject, nullptr);
    // Valid places for the results, so that E_NOTIMPL cannot be mistaken for the refusal of a null
    // pointer.
    LONG count = 0, events = 0, event = 0, pin = 0, output = 0;
    USHORT eeprom[2] = {};
    double value = 0.0;
    EXPECT_EQ(m_pObject->ReadEEPROM(1, 0, 1, eeprom, &count), E_NOTIMPL);
    EXPECT_EQ(m_pObject->GetEventsSize(1, 0, &events), E_NOTIMPL);
    EXPECT_EQ(m_pObject->SetEventsSize(1, 0, 2), E_NOTIMPL);
    EXPECT_EQ(m_pObject->GetEvent(1, 0, 0, &event, &value, &pin, &output), E_NOTIMPL);
    EXPECT_EQ(m_pObject->SetEvent(1, 0, 0, 1, 1.0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(m_pObject->ReleaseStop(1, 0), E_NOTIMPL);
}

TEST_F(UlvoComDetectorTest, TheObjectOffersNoVialIdentification) {
    ASSERT_NE(m_pObject, nullptr);
    const IID* offered[] = {&IID_IDetector, &IID_IKvoBase, &IID_IKvoPrint, &IID_IConnectionPointContainer,
                            &IID_IDigIO,    &IID_IInfo,    &IID_ISequenceExt};
    for (const IID* iid : offered) {
        IUnknown* itf = nullptr;
        EXPECT_EQ(m_pObject->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK)
            << ::testing::PrintToString(*iid);
        // A successful query adds a reference, which must be returned or the object would outlive
        // the fixture's own Release.
        if (itf) itf->Release();
    }
    // Starts as a non-null marker that is never dereferenced. COM requires a failed QueryInterface
    // to set the out-pointer to null, and a variable that began as null could not show that.
    IUnknown* vial = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(m_pObject->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&vial)), E_NOINTERFACE);
    EXPECT_EQ(vial, nullptr);
}

}  // namespace
