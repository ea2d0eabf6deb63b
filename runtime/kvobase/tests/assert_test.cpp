/*
 * Checks how assertion reports travel from the wide, narrow and macro entry points to the current
 * sink, and how a report reads as one line of text. Most tests hold an AssertCapture, trigger
 * reports and read them back from it. The sink is shared state, so a test that swaps it by hand
 * must put the earlier one back before its locals go away.
 */
#include <gtest/gtest.h>

#include <string>

#include "kvo/base/assert.h"
#include "kvobase.h"

using kvo::base::AssertCapture;
using kvo::base::AssertReport;

TEST(AssertReport, WideReportReachesTheSinkWithEveryField) {
    AssertCapture capture;
    KvoAssertFailed(L"COMBase", 1321, L"dynamic_cast<CBaseDetectorSubDevice *>(p)", nullptr);
    KvoAssertFailed(L"COMFunctionGuard", 77, L"false", L"Unexpected exception: \u0158 \u00b5");
    KvoAssertFailed(L"AtlToKvo", 347, L"m_HelperDlg.m_hWnd", L"");

    auto r = capture.reports();
    // A wrong count ends the test here, because the indexing below would run past the vector.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].source, L"COMBase");
    EXPECT_EQ(r[0].line, 1321);
    EXPECT_EQ(r[0].expression, L"dynamic_cast<CBaseDetectorSubDevice *>(p)");
    // A null message pointer counts as no message, unlike the empty string of the third report.
    EXPECT_FALSE(r[0].hasMessage);
    EXPECT_EQ(r[1].message, L"Unexpected exception: \u0158 \u00b5");
    EXPECT_TRUE(r[1].hasMessage);
    EXPECT_TRUE(r[2].hasMessage);  // an empty message is still a message
    EXPECT_TRUE(r[2].message.empty());
}

TEST(AssertReport, NarrowTextsAreReadInTheAnsiCodePage) {
    AssertCapture capture;
    // 0xD8 is R with caron, 0xB5 the micro sign in code page 1250.
    KvoAssertFailed("Pemra_FRC\\CPemra_FRC", 12, "p\xd8", "\xb5s");
    auto r = capture.reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].source, L"Pemra_FRC\\CPemra_FRC");  // the source is reported as given
    // Read in code page 1252 the same byte would give U+00D8, so this line catches a wrong page.
    EXPECT_EQ(r[0].expression, L"p\u0158");
    EXPECT_EQ(r[0].message, L"\u00b5s");
}

TEST(AssertReport, MacroReportsSourceNameLineAndTextAndAnswersTheTruth) {
    AssertCapture capture;
    int* missing = nullptr;
    int present = 1;
    // The macro yields the truth of its condition, and a true condition must leave the capture
    // empty.
    EXPECT_TRUE(KVO_ASSERT(present == 1));
    EXPECT_EQ(capture.count(), 0u);

    // The assertion has to stay on the very next line, or the expected number no longer fits.
    const int line = __LINE__ + 1;
    bool ok = KVO_ASSERT(missing != nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(KVO_ASSERT_MSG(present == 2, L"present is 1"));

    auto r = capture.reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].source, L"assert_test");  // no folders, no extension
    EXPECT_EQ(r[0].line, line);
    EXPECT_EQ(r[0].expression, L"missing != nullptr");
    EXPECT_FALSE(r[0].hasMessage);
    EXPECT_EQ(r[1].expression, L"present == 2");
    EXPECT_EQ(r[1].message, L"present is 1");
}

TEST(AssertReport, SourceNamesFromFilePaths) {
    struct Case {
        const char* file;
        const wchar_t* source;
    };
    const Case cases[] = {
        {"/work/modules/pemra/Pemra_FRC/CPemra_FRC.cpp", L"CPemra_FRC"},
        {"C:\\sdk\\include\\COMBase.h", L"COMBase"},
        {"stools.cpp", L"stools"},
        {"mycedit", L"mycedit"},
        {"dir.d/name", L"name"},      // a dot in a folder is no extension
        {"a/b/archive.tar.gz", L"archive.tar"},
        {"", L""},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the expected count at 1. The name is what follows
        // the last slash or backslash, cut at its last dot.
        AssertCapture capture;
        kvo::base::assertFailedAt(c.file, 1, L"x", nullptr);
        auto r = capture.reports();
        ASSERT_EQ(r.size(), 1u) << c.file;
        EXPECT_EQ(r[0].source, c.source) << c.file;
    }
}

TEST(AssertReport, FormattedAsOneLine) {
    struct Case {
        AssertReport report;
        const char* text;
    };
    // An empty message adds no second colon even with hasMessage set. CR and LF each turn into one
    // space, so \r\n leaves two. The degree literal is split before C because C is a hex digit and
    // would be read as part of the \xb0 escape.
    const Case cases[] = {
        {{L"COMBase", 1334, L"pDev", L"", false}, "COMBase(1334): assertion failed: pDev"},
        {{L"COMBase", 1334, L"pDev", L"", true}, "COMBase(1334): assertion failed: pDev"},
        {{L"Guard", 5, L"false", L"Type: \u00b0C", true}, "Guard(5): assertion failed: false: Type: \xc2\xb0" "C"},
        {{L"G", 1, L"a\nb", L"two\r\nlines", true}, "G(1): assertion failed: a b: two  lines"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvo::base::formatAssertReport(c.report), c.text);
}

TEST(AssertReport, DefaultSinkWritesTheLineToStandardError) {
    // Compared as a difference, since earlier tests in the same process may have raised the
    // counter.
    auto before = kvo::base::assertReportCount();
    testing::internal::CaptureStderr();
    KvoAssertFailed(L"COMDetectorEventsProxy", 49, L"false", nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "COMDetectorEventsProxy(49): assertion failed: false\n");
    EXPECT_EQ(kvo::base::assertReportCount(), before + 1);
}

TEST(AssertReport, SetSinkAnswersThePreviousSink) {
    int first = 0, second = 0;
    auto original = kvo::base::setAssertSink([&](const AssertReport&) { ++first; });
    EXPECT_FALSE(original);  // the default
    auto previous = kvo::base::setAssertSink([&](const AssertReport&) { ++second; });
    ASSERT_TRUE(previous);
    KvoAssertFailed(L"s", 1, L"e");
    // Called directly, the old sink brings first to 1; the report before it went to the second
    // sink alone.
    previous(AssertReport{});  // the first sink, handed back intact
    // The empty function selects the default again. Both lambdas refer to locals of this test, so
    // neither may stay installed after it returns.
    kvo::base::setAssertSink(std::move(original));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // After restoring the default, reports go to standard error again.
    testing::internal::CaptureStderr();
    KvoAssertFailed(L"s", 2, L"e");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "s(2): assertion failed: e\n");
    // The replaced sink must not have seen the last report.
    EXPECT_EQ(second, 1);
}

TEST(AssertReport, CapturesNestAndRestoreInOrder) {
    AssertCapture outer;
    {
        AssertCapture inner;
        KvoAssertFailed(L"a", 1, L"inner");
        EXPECT_EQ(inner.count(), 1u);
    }
    // The end of the inner capture has put the outer one back, so this is the one report that
    // outer holds.
    KvoAssertFailed(L"a", 2, L"outer");
    auto r = outer.reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].expression, L"outer");
}
