// The runtime's exception: caught by pointer across the library boundary,
// its information recorded once in the message log, its message shown
// through the framework's error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDKException.h"
#include "kvo/sdk/messages.h"

namespace {

using kvo::sdk::MessageCapture;
using kvo::sdk::MessageKind;
using kvo::sdk::RuntimeMessage;

// Whoever catches the pointer owns the exception and ends it with Delete, as both halves do. The
// first half catches the concrete type and checks its place in the CException hierarchy. The
// second catches only the base and gets the concrete type back by dynamic_cast.
TEST(SDKException, ThrownInsideTheRuntimeIsCaughtByPointerAsItsOwnTypeAndAsCException) {
    // Throw lives in the runtime library, so both catches resolve the type
    // information across libraries.
    bool caughtOwn = false;
    try {
        CSDKException::Throw(1043, 104, L"Reading failed", L"TCP 127.0.0.5:7000");
    } catch (CSDKException* e) {
        caughtOwn = true;
        EXPECT_EQ(e->GetCode(), 1043);
        EXPECT_EQ(e->GetSystemError(), 104u);
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CSDKException)));
        EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        e->Delete();
    }
    // The checks above run only inside the handler, so without this flag a Throw that simply
    // returned would leave the test passing.
    EXPECT_TRUE(caughtOwn);

    // What is thrown is a pointer, so the object outlives the catch block and can be checked and
    // deleted after it.
    CException* asBase = nullptr;
    try {
        CSDKException::Throw(1040, 0, L"Opening failed");
    } catch (CException* e) {
        asBase = e;
    }
    ASSERT_NE(asBase, nullptr);
    auto* own = dynamic_cast<CSDKException*>(asBase);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetCode(), 1040);
    asBase->Delete();
}

TEST(SDKException, ReportInfoRecordsTheInformationOnce) {
    // The capture must be in place before the first ReportInfo, or that message would not be
    // collected.
    MessageCapture capture;
    auto* e = new CSDKException(1041, 32, L"Writing failed", L"COM3");
    EXPECT_FALSE(e->IsInfoReported());
    e->ReportInfo();
    e->ReportInfo();
    EXPECT_TRUE(e->IsInfoReported());
    // The records are read after the exception is gone, so the log has to stand without it.
    e->Delete();

    std::vector<RuntimeMessage> got = capture.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, MessageKind::ExceptionInfo);
    EXPECT_EQ(got[0].code, 1041);
    EXPECT_EQ(got[0].systemError, 32u);
    EXPECT_EQ(got[0].text, L"Writing failed");
    EXPECT_EQ(got[0].source, L"COM3");
}

TEST(SDKException, ErrorMessageIsTheTextCutToTheBufferOrANumberedFallback) {
    struct Case {
        const wchar_t* text;
        UINT bufferSize;
        const wchar_t* expected;
    };
    // A buffer of 5 holds four characters and the terminator, so "Opening failed" becomes "Open".
    // An empty or null text falls back to "Runtime error " and the code, here 1047.
    const Case cases[] = {
        {L"Opening failed", 64, L"Opening failed"},
        {L"Opening failed", 5, L"Open"},
        {L"", 64, L"Runtime error 1047"},
        {nullptr, 64, L"Runtime error 1047"},
    };
    for (const Case& c : cases) {
        CSDKException e(1047, 0, c.text);
        // The fill leaves no terminator in the buffer, so the comparison holds only if
        // GetErrorMessage wrote its own.
        std::vector<wchar_t> buffer(c.bufferSize, L'#');
        // Preset to a value other than 0, so that the check below shows the help id was really
        // written.
        UINT help = 99;
        ASSERT_TRUE(e.GetErrorMessage(buffer.data(), c.bufferSize, &help));
        EXPECT_STREQ(buffer.data(), c.expected) << "buffer " << c.bufferSize;
        EXPECT_EQ(help, 0u);
    }
    CSDKException e(1047, 0, L"x");
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 10));
    wchar_t one[1] = {L'#'};
    EXPECT_FALSE(e.GetErrorMessage(one, 0));
}

TEST(SDKException, ReportErrorShowsTheMessageThroughTheFrameworkReporter) {
    std::vector<std::wstring> shown;
    kvo::win::setExceptionReporter([&](const wchar_t* text, UINT) {
        shown.emplace_back(text);
        return 1;
    });
    auto* e = new CSDKException(1040, 111, L"The pipe did not open");
    e->ReportError(0, 0);
    e->Delete();
    // The reporter refers to the local vector, so it is removed before that vector goes, and ahead
    // of the ASSERT, which would leave the test early.
    kvo::win::setExceptionReporter(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], L"The pipe did not open");
}

TEST(RuntimeMessages, FormatNamesCodeSystemErrorAndSourceOnlyWhenPresent) {
    struct Case {
        long code;
        unsigned long systemError;
        const wchar_t* source;
        const char* expected;
    };
    const Case cases[] = {
        {1040, 0, L"", "sdk: exception 1040: t\xc2\xb5"},
        {1043, 104, L"", "sdk: exception 1043 (system error 104): t\xc2\xb5"},
        {1041, 0, L"COM3", "sdk: exception 1041 at COM3: t\xc2\xb5"},
        {-2, 5, L"TCP 127.0.0.5:7000", "sdk: exception -2 (system error 5) at TCP 127.0.0.5:7000: t\xc2\xb5"},
    };
    for (const Case& c : cases) {
        RuntimeMessage m;
        m.code = c.code;
        m.systemError = c.systemError;
        m.source = c.source;
        m.text = L"t\u00b5";
        EXPECT_EQ(kvo::sdk::formatRuntimeMessage(m), c.expected);
    }
}

TEST(RuntimeMessages, CapturesNestAndRestoreTheirPredecessor) {
    MessageCapture outer;
    {
        // While it lives, the inner capture receives the messages; the end of its scope hands them
        // back to the outer one.
        MessageCapture inner;
        CSDKException(1, 0, L"inner").ReportInfo();
        ASSERT_EQ(inner.messages().size(), 1u);
    }
    CSDKException(2, 0, L"outer").ReportInfo();
    std::vector<RuntimeMessage> got = outer.messages();
    // A size of one also shows that the inner message was not passed on to the outer capture.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 2);
}

}  // namespace
