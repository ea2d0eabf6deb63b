// CFile / CStdioFile errors and positioning, and the exception classes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kvo/win/codepage.h"
#include "kvo/win/exception.h"
#include "kvo/win/file.h"

namespace fs = std::filesystem;

namespace {
// Runs the file classes against real files in a temporary folder that each test gets for itself.
// SetUp makes the folder before the test body and TearDown removes it with its contents. In
// between, tests get their names from path() and look at the disk through dir when they need a
// view that does not pass through the framework.
class FrameworkFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and dir
        // can only be taken from it afterwards.
        char tmpl[] = "/tmp/kvo-win-file-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    CString path(const char* name) const { return CString(kvo::win::fromUtf8((dir / name).string()).c_str()); }
    fs::path dir;
};
}  // namespace

TEST_F(FrameworkFiles, OpenFailuresNameTheCause) {
    struct Case {
        const char* what;
        CString name;
        UINT flags;
        int cause;
    } cases[] = {
        {"missing file", path("missing.txt"), CFile::modeRead, CFileException::fileNotFound},
        {"missing folder", path("no/such/file.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
        {"a folder", CString(kvo::win::fromUtf8(dir.string()).c_str()), CFile::modeWrite, CFileException::accessDenied},
    };
    // A new file and exception object per case keep one case's cause or name from satisfying the
    // next.
    for (auto& c : cases) {
        CFile f;
        CFileException e;
        EXPECT_FALSE(f.Open(c.name, c.flags, &e)) << c.what;
        EXPECT_EQ(e.m_cause, c.cause) << c.what;
        EXPECT_GT(e.m_lOsError, 0) << c.what;
        EXPECT_STREQ(e.m_strFileName, c.name) << c.what;
        wchar_t msg[256];
        EXPECT_TRUE(e.GetErrorMessage(msg, 256));
        // The message has to contain the full name as it was passed in, not just its last part.
        EXPECT_NE(std::wstring(msg).find(c.name.GetString()), std::wstring::npos) << c.what;
    }
    // The throwing constructor throws by pointer.
    bool thrown = false;
    // The constructor throws before f exists, so there is nothing to close here. The handler owns
    // the exception and must read its fields before Delete.
    try {
        CStdioFile f(path("missing.txt"), CFile::modeRead);
    } catch (CFileException* e) {
        thrown = e->m_cause == CFileException::fileNotFound && e->IsKindOf(RUNTIME_CLASS(CException));
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST_F(FrameworkFiles, BinaryReadWriteSeek) {
    CFile f;
    ASSERT_TRUE(f.Open(path("data.bin"), CFile::modeCreate | CFile::modeReadWrite));
    const char data[] = "0123456789";
    // The array holds 11 bytes with its terminator; writing 10 leaves the terminator out of the
    // file.
    f.Write(data, 10);
    EXPECT_EQ(f.GetLength(), 10u);
    // Seek answers the new position from the start: 10 - 4 = 6.
    EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
    char buf[8] = {};
    // Only 4 bytes remain after position 6, so asking for 8 gives a short count, not an error. The
    // zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(f.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "6789");
    f.SetLength(3);
    EXPECT_EQ(f.GetLength(), 3u);
    EXPECT_STREQ(f.GetFileName(), L"data.bin");
    EXPECT_STREQ(f.GetFileTitle(), L"data");
    f.Close();
    EXPECT_EQ(f.m_hFile, CFile::hFileNull);

    CFile::Rename(path("data.bin"), path("renamed.bin"));
    EXPECT_TRUE(fs::exists(dir / "renamed.bin"));
    CFile::Remove(path("renamed.bin"));
    bool thrown = false;
    try {
        // The name is already gone, and this static call has no exception argument to fill, so it
        // reports the failure by throwing.
        CFile::Remove(path("renamed.bin"));
    } catch (CFileException* e) {
        thrown = e->m_cause == CFileException::fileNotFound && e->m_lOsError == ENOENT;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST_F(FrameworkFiles, AppendKeepsContents) {
    CString name = path("log.txt");
    for (const wchar_t* line : {L"one\n", L"two\n"}) {
        CStdioFile f;
        // modeCreate makes the file in the first round; modeNoTruncate keeps "one" in the second.
        // The object goes out of scope each round, so the file is closed before it is opened
        // again.
        ASSERT_TRUE(f.Open(name, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText));
        // Places the second line after the first, whatever position the open left.
        f.SeekToEnd();
        f.WriteString(line);
    }
    CStdioFile f(name, CFile::modeRead);
    wchar_t buf[16];
    ASSERT_NE(f.ReadString(buf, 16), nullptr);
    EXPECT_STREQ(buf, L"one\n");  // this form keeps the line end
    CString rest;
    // The CString form drops the line end that the buffer form keeps.
    ASSERT_TRUE(f.ReadString(rest));
    EXPECT_STREQ(rest, L"two");
    EXPECT_EQ(f.ReadString(buf, 16), nullptr);
    // Two lines of 3 letters plus 2 line-end bytes make 2 * 5 = 10, although the reads above
    // showed a single "\n".
    EXPECT_EQ(f.GetLength(), 10u);  // CR LF on disk
}

TEST(Exceptions, RuntimeClassesAndReporting) {
    CException* e = new CInvalidArgException();
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CSimpleException)));
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CObject)));
    // A sibling class must answer no, which shows that the check follows the real base chain.
    EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_STREQ(e->GetRuntimeClass()->m_lpszClassName, "CInvalidArgException");

    std::wstring reported;
    UINT reportedType = 99;
    // The reporter's return value becomes the result of ReportError. It captures locals by
    // reference, so it has to be removed before this test ends.
    kvo::win::setExceptionReporter([&](const wchar_t* text, UINT type) {
        reported = text;
        reportedType = type;
        return 2;
    });
    EXPECT_EQ(e->ReportError(0x30), 2);
    EXPECT_EQ(reported, L"Encountered an improper argument.");
    EXPECT_EQ(reportedType, 0x30u);
    kvo::win::setExceptionReporter(nullptr);
    e->Delete();

    // The shared out-of-memory exception is never freed by Delete.
    CMemoryException* shared = nullptr;
    // The second throw must deliver the same pointer even though Delete was called on it in the
    // first round.
    for (int i = 0; i < 2; ++i) {
        try {
            AfxThrowMemoryException();
        } catch (CMemoryException* m) {
            if (shared) {
                EXPECT_EQ(m, shared);
            }
            shared = m;
            m->Delete();
        }
    }
    wchar_t msg[64];
    EXPECT_TRUE(shared->GetErrorMessage(msg, 64));
}

// Every open that may create the file refuses a link planted under its name
// (a folder others can write): the link's target is never written. Reading
// through a link is left as it was.
TEST_F(FrameworkFiles, CreatingOpensNeverWriteThroughALink) {
    const fs::path target = dir / "precious.txt";
    const fs::path link = dir / "report.rtf";
    { std::ofstream(target) << "precious"; }
    fs::create_symlink(target, link);
    const CString name = path("report.rtf");
    const UINT create = CFile::modeCreate | CFile::modeWrite;
    const UINT keep = create | CFile::modeNoTruncate;
    // The flags cover truncating and non-truncating opens, since a link could be followed in
    // either.
    for (UINT flags : {create, keep, CFile::modeCreate | CFile::modeReadWrite}) {
        CFile f;
        EXPECT_FALSE(f.Open(name, flags)) << std::hex << flags;
    }
    for (UINT flags : {create | CFile::typeText, keep | CFile::typeText, create | CFile::typeBinary}) {
        CStdioFile f;
        EXPECT_FALSE(f.Open(name, flags)) << std::hex << flags;
    }
    for (const wchar_t* mode : {L"w", L"wb", L"a", L"a+t", L"w+"}) {
        FILE* f = _wfopen(name, mode);
        EXPECT_EQ(f, nullptr) << kvo::win::toUtf8(mode);
        EXPECT_EQ(errno, ELOOP) << kvo::win::toUtf8(mode);
        if (f) std::fclose(f);
    }
    // Reads the target by its own name: the text would differ if an open had truncated it or
    // appended to it.
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious");
    // The refused opens must not have replaced the link with a plain file either.
    EXPECT_TRUE(fs::is_symlink(link));

    CStdioFile reader;
    ASSERT_TRUE(reader.Open(name, CFile::modeRead | CFile::typeText));
    CString line;
    ASSERT_TRUE(reader.ReadString(line));
    EXPECT_STREQ(line, L"precious");
}
