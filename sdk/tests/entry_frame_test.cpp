// The standard entry frame and the guard frame: what each catch path
// reports, shows and answers, and the module state around the body.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "COMEntryFrame.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace sdktest {

// Operations written as the framework's templates write theirs.
template <class Kind, int Number>
struct FrameProbe {
    // The test puts in what the operation should do, usually a throw. Left empty, the operation
    // just returns its own result.
    std::function<void()> body;
    AFX_MODULE_STATE* stateInside = nullptr;
    int epilogueLine = 0;

    HRESULT Standard(long DevNo, long ChannelNo) {
        SDK_PROLOGUE
        stateInside = AfxGetModuleState();
        // Records the line of SDK_EPILOGUE, three below this one, before the body can throw. The
        // frame reports that line in its assertion, so adding or removing a line between the two
        // needs a new offset.
        epilogueLine = __LINE__ + 3;
        if (body) body();
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT ReleaseStop(long DevNo, long ChannelNo) {
        // This frame is for operations that must not show anything: it turns an exception into an
        // assertion report and E_FAIL, where the standard frame may open a message box.
        COM_GUARD_BEGIN
        stateInside = AfxGetModuleState();
        if (body) body();
        return E_NOTIMPL;
        COM_GUARD_END
    }
};

// A framework exception with a long message that tells when it is freed.
class LongMessageException : public CException {
public:
    // The flag belongs to the test and must outlive the exception, since the destructor writes to
    // it.
    explicit LongMessageException(bool* deleted) : m_deleted(deleted) {}
    ~LongMessageException() override { *m_deleted = true; }
    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT) const override {
        std::wstring text(2000, L'x');
        // wcsncpy adds no terminator when the source is longer than the count, so the last place
        // is set by hand. A buffer of 1024 receives 1023 characters and the zero.
        wcsncpy(error, text.c_str(), maxError - 1);
        error[maxError - 1] = 0;
        return TRUE;
    }

private:
    bool* m_deleted;
};

}  // namespace sdktest

namespace {

using Probe = sdktest::FrameProbe<int, 7>;

// The caller runs in a module state of its own; the frame must enter the
// module's and give the caller's back.
class EntryFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The caller's state differs from the module's, so a frame that failed to switch, or to
        // switch back, would be noticed.
        m_previous = kvo::mfc::setCurrentModuleState(&m_callerState);
        kvo::user::clearMessageBoxLog();
    }
    // Puts the former state back before m_callerState is destroyed with the fixture, so no pointer
    // to it stays current.
    void TearDown() override { kvo::mfc::setCurrentModuleState(m_previous); }
    void expectCallerStateBack() {
        EXPECT_EQ(AfxGetModuleState(), &m_callerState);
        // stateInside is stored before the body runs, so this check holds for bodies that throw as
        // well.
        EXPECT_EQ(m_probe.stateInside, AfxGetStaticModuleState());
    }

    AFX_MODULE_STATE m_callerState{TRUE};
    AFX_MODULE_STATE* m_previous = nullptr;
    Probe m_probe;
    kvo::base::AssertCapture m_asserts;
};

TEST_F(EntryFrame, BodyRunsInTheModuleStateAndItsResultPassesThrough) {
    EXPECT_EQ(m_probe.Standard(1, 0), S_OK);
    expectCallerStateBack();
    EXPECT_EQ(m_probe.ReleaseStop(1, 0), E_NOTIMPL);
    expectCallerStateBack();
    EXPECT_EQ(m_asserts.count(), 0u);
}

TEST_F(EntryFrame, RuntimeExceptionIsRecordedThenShownThenFreed) {
    kvo::sdk::MessageCapture log;
    kvo::user::drive::Script script;
    // The box opens and is answered inside Standard, so the answer has to be ready before the
    // call.
    script.answer(IDOK);
    m_probe.body = [] { CSDKException::Throw(1040, 111, L"The pipe did not open.", L"TCP_IP 127.0.0.9:10001"); };

    EXPECT_EQ(m_probe.Standard(1, 0), E_FAIL);
    expectCallerStateBack();
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u) << "ReportInfo records once";
    EXPECT_EQ(messages[0].kind, kvo::sdk::MessageKind::ExceptionInfo);
    EXPECT_EQ(messages[0].code, 1040);
    auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(L"The pipe did not open."), std::wstring::npos);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(m_asserts.count(), 0u);
}

TEST_F(EntryFrame, FrameworkExceptionIsShownAndFreedWithoutRuntimeRecord) {
    kvo::sdk::MessageCapture log;
    kvo::user::drive::Script script;
    script.answer(IDOK);
    bool deleted = false;
    // Framework exceptions are thrown as pointers, and whoever catches one has to free it. The
    // deleted flag shows that the frame did.
    m_probe.body = [&] { throw new sdktest::LongMessageException(&deleted); };

    EXPECT_EQ(m_probe.Standard(1, 0), E_FAIL);
    expectCallerStateBack();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(log.messages().empty());
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_EQ(m_asserts.count(), 0u);
}

TEST_F(EntryFrame, AnythingElseIsAnAssertionOfTheTemplateSourceAtTheEpilogue) {
    for (auto thrower : std::vector<std::function<void()>>{[] { throw 42; },
                                                            [] { throw std::runtime_error("plain"); }}) {
        // The capture goes on collecting, so it is emptied before each thrower; otherwise the
        // second turn would find two reports.
        m_asserts.clear();
        m_probe.body = thrower;
        EXPECT_EQ(m_probe.Standard(3, 1), E_FAIL);
        expectCallerStateBack();
        auto reports = m_asserts.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].source, L"COMBase");
        EXPECT_EQ(reports[0].line, m_probe.epilogueLine);
        // Compared character for character, so this text and the one in the frame have to change
        // together.
        EXPECT_EQ(reports[0].expression, L"(\"Unexpected exception caugth in SDK EPILOGUE.\", false)");
        EXPECT_FALSE(reports[0].hasMessage);
    }
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(EntryFrame, GuardReportsAStandardExceptionWithNameTypeAndText) {
    m_probe.body = [] { throw std::out_of_range("index 9"); };
    EXPECT_EQ(m_probe.ReleaseStop(1, 0), E_FAIL);
    expectCallerStateBack();
    auto reports = m_asserts.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, L"COMFunctionGuard");
    // The number is a line in the guard's own source. Its three catch paths report 34, 43 and 51,
    // and moving them there changes what these tests expect.
    EXPECT_EQ(reports[0].line, 34);
    EXPECT_EQ(reports[0].expression, L"false");
    EXPECT_EQ(reports[0].message,
              L"Unexpected exception caught on COM interface border. Function: "
              L"sdktest::FrameProbe<int, 7>::ReleaseStop. Type: std::out_of_range. Message: index 9.");
}

TEST_F(EntryFrame, GuardReportsAFrameworkExceptionCutToItsBufferAndFreesIt) {
    bool deleted = false;
    m_probe.body = [&] { throw new sdktest::LongMessageException(&deleted); };
    EXPECT_EQ(m_probe.ReleaseStop(1, 0), E_FAIL);
    EXPECT_TRUE(deleted);
    auto reports = m_asserts.reports();
    ASSERT_EQ(reports.size(), 1u);
    // The 2000 characters offered are cut to 1023 plus the terminator, so the guard's buffer holds
    // 1024.
    EXPECT_EQ(reports[0].line, 43);
    EXPECT_EQ(reports[0].message,
              L"Unexpected exception caught on COM interface border. Function: "
              L"sdktest::FrameProbe<int, 7>::ReleaseStop. Type: sdktest::LongMessageException. Message: " +
                  std::wstring(1023, L'x') + L".");
    EXPECT_TRUE(kvo::user::messageBoxLog().empty()) << "the guard only reports";
}

TEST_F(EntryFrame, GuardReportsAnythingElseByName) {
    m_probe.body = [] { throw 3.5; };
    EXPECT_EQ(m_probe.ReleaseStop(1, 0), E_FAIL);
    auto reports = m_asserts.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, 51);
    // A thrown double offers neither a type name nor a text to the guard, so the message ends
    // after the function name.
    EXPECT_EQ(reports[0].message,
              L"Unexpected exception caught on COM interface border. Function: "
              L"sdktest::FrameProbe<int, 7>::ReleaseStop.");
}

// The compilers' signature texts, as the guard turns them into names.
TEST(QualifiedFunctionName, SignatureTextsOfBothCompilers) {
    // Return type, parameter list and a trailing const are dropped, and template parameters are
    // replaced by their values from the bracketed list. That list may separate its entries with
    // semicolons or commas. In the last case the comma inside std::map<int, long int> separates
    // nothing, and B is listed before A, so values are matched by name and not by position.
    struct Case {
        const char* pretty;
        const char* name;
    } cases[] = {
        {"HRESULT COMPBBaseDetector<Itf, T, plibid>::ReleaseStop(long int, long int) [with Itf = IDetector; T = "
         "COMTavra_Detector; const GUID* plibid = (& LIBID_LibVakuTavra)]",
         "COMPBBaseDetector<IDetector, COMTavra_Detector, (& LIBID_LibVakuTavra)>::ReleaseStop"},
        {"HRESULT COMBaseMonitor<T, N>::TurnOn() [T = COMTavra_DetectorMonitor, N = 121]",
         "COMBaseMonitor<COMTavra_DetectorMonitor, 121>::TurnOn"},
        {"virtual HRESULT ns::Plain::GetEvent(long int, long int (*)(int)) const", "ns::Plain::GetEvent"},
        {"int free_function()", "free_function"},
        {"HRESULT Outer<A>::Inner<B>::Run(std::vector<int>) [with B = double; A = std::map<int, long int>]",
         "Outer<std::map<int, long int>>::Inner<double>::Run"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvo::sdk::qualifiedFunctionName(c.pretty), c.name) << c.pretty;
}

}  // namespace
