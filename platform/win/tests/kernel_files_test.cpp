// CreateFile on plain files, file pointers and overlapped file I/O, and
// device openers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel_test_device.h"
#include "kvo/win/kernel.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and helpers that bypass the calls under test.
// SetUp creates the folder and TearDown deletes it with its contents. Tests prepare files with
// writeText, act on them through the Win32 calls using names from path(), then compare the result
// on disk with readText.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X characters inside the string's own storage, so dir_ is set from
        // it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "kvo-kernel-files-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::wstring path(const std::string& name) const { return (dir_ / name).wstring(); }
    void writeText(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next call. Binary mode keeps the bytes as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string readText(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        // Gives an empty string for a missing file as well as for an empty one.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(Files, DispositionsFollowWindows) {
    struct Case {
        const char* what;
        bool exists;
        DWORD disposition;
        bool opens;
        // Checked on success too: CREATE_ALWAYS and OPEN_ALWAYS open a file that was already there
        // and still report ERROR_ALREADY_EXISTS.
        DWORD lastError;
        const char* contentAfter;  // null: the file must not exist
    } cases[] = {
        {"create new, absent", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"create new, present", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"create always, absent", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"create always, present", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, absent", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open existing, present", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"open always, absent", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"open always, present", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing, absent", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"truncate existing, present", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"unknown disposition", true, 9, false, ERROR_INVALID_PARAMETER, "old"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name per case, so what one case leaves behind cannot change whether the next finds
        // its file.
        std::string name = "f" + std::to_string(n++);
        if (c.exists) writeText(name, "old");
        // Write access is part of the request because TRUNCATE_EXISTING requires it.
        HANDLE h = CreateFileW(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Taken at once, before another call can replace the thread's last error.
        DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
        EXPECT_EQ(error, c.lastError) << c.what;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (c.contentAfter)
            EXPECT_EQ(readText(name), c.contentAfter) << c.what;
        else
            EXPECT_FALSE(fs::exists(dir_ / name)) << c.what;
    }
    // A missing folder is a missing path, not a missing file.
    EXPECT_EQ(CreateFileW(path("no-such-dir/x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // Folders are not files.
    EXPECT_EQ(CreateFileW(dir_.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(Files, ReadWriteSeekAndSize) {
    HANDLE h = CreateFileW(path("data").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Starts non-zero, so the check shows that the high half was really written.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);

    // The write left the pointer at 11. Going back to 6 skips "hello ", so the read below gets the
    // 5 bytes of "world" although it asks for 16.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "world");
    // At the end a plain read succeeds with nothing.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u);

    // Measured from the end: 11 - 5 = 6.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    // From 6 this would land at -94, before the start of the file, so the move is refused.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    LONG moveHigh = 0;
    // With a pointer for the high half the distance is 64 bits wide; a zero there leaves plain 5.
    EXPECT_EQ(SetFilePointer(h, 5, &moveHigh, FILE_BEGIN), 5u);
    // Cuts the file at the current pointer, so the seek just before it decides the new length of
    // 5.
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 5);
    ASSERT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(readText("data"), "hello");

    // Access is checked against the mode the file was opened with.
    h = CreateFileW(path("data").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The handle was opened for writing only, so even a one-byte read is refused.
    EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}

TEST_F(Files, OverlappedFileRequestsUseTheirOffsetAndEvent) {
    writeText("data", "0123456789");
    HANDLE h = CreateFileW(path("data").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    ov.hEvent = event;
    // The request starts at this offset and not at the file pointer: bytes 4 to 7 of the digits
    // are "4567".
    ov.Offset = 4;
    char buffer[4] = {};
    DWORD n = 0;
    // Completing at once is allowed for files; the result is there either way.
    BOOL ok = ReadFile(h, buffer, sizeof buffer, nullptr, &ov);
    EXPECT_TRUE(ok || GetLastError() == DWORD(ERROR_IO_PENDING));
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, 4), "4567");

    // The structure may be reused because its previous request has completed. Two bytes at offset
    // 2 turn "0123456789" into "01ab456789", which the last check reads back.
    ov.Offset = 2;
    // A FALSE with ERROR_IO_PENDING still counts as started; GetOverlappedResult then waits for
    // the outcome.
    ASSERT_TRUE(WriteFile(h, "ab", 2, nullptr, &ov) || GetLastError() == DWORD(ERROR_IO_PENDING));
    ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
    EXPECT_EQ(n, 2u);

    // Past the end an overlapped read fails with end-of-file.
    ov.Offset = 100;
    // The file has 10 bytes. A plain read at the end succeeds with a count of 0, but the
    // overlapped form reports the end as an error, and GetOverlappedResult repeats it.
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, nullptr, &ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
    EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
    CloseHandle(event);
    CloseHandle(h);
    EXPECT_EQ(readText("data"), "01ab456789");
}

TEST_F(Files, DeleteFileAndBackslashPaths) {
    writeText("gone", "x");
    // Only the last separator is a backslash, so the path mixes both kinds.
    std::wstring withBackslash = dir_.wstring() + L"\\gone";
    ASSERT_TRUE(DeleteFileW(withBackslash.c_str()));
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
    // The same path again: the folder exists but the file does not, which gives a different error
    // from the missing folder below.
    EXPECT_FALSE(DeleteFileW(withBackslash.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(path("no-such-dir/x").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, DeviceOpenersClaimTheirPrefixesFirst) {
    using kvo::win::registerDeviceOpener;
    // Both openers write to these locals by reference, which is why they are unregistered before
    // the test ends.
    std::wstring seenByPort, seenByFallback;
    auto device = std::make_shared<kvo::win::testing::QueueDevice>();
    // An opener gets the name and decides by its return value: a handle opens the device, null
    // passes the name on, and INVALID_HANDLE_VALUE claims it but fails the open.
    registerDeviceOpener(L"\\\\.\\KVOTEST", [&](const std::wstring& p, DWORD, DWORD, DWORD) -> HANDLE {
        seenByPort = p;
        return kvo::win::insertHandle(device);
    });
    // A shorter prefix that only claims names ending in a digit.
    registerDeviceOpener(L"\\\\.\\KVO", [&](const std::wstring& p, DWORD, DWORD, DWORD) -> HANDLE {
        seenByFallback = p;
        if (!iswdigit(p.back())) return nullptr;
        // Set before returning, because the caller of CreateFileW sees this as the reason for the
        // failure.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    });

    HANDLE h = CreateFileW(L"\\\\.\\kvotest7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(seenByPort, L"\\\\.\\kvotest7");  // the caller's spelling, any case
    EXPECT_TRUE(seenByFallback.empty());        // the longest prefix was asked first
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "ping", 4, &n, nullptr));
    // One WriteFile arrives at the device as one entry.
    EXPECT_EQ(device->written(), std::vector<std::string>{"ping"});
    CloseHandle(h);

    // KVO3 does not match the longer prefix, so the shorter one is asked. The name ends in a
    // digit, so that opener claims it and fails with its own error.
    EXPECT_EQ(CreateFileW(L"\\\\.\\KVO3", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(seenByFallback, L"\\\\.\\KVO3");

    // Declined by every opener: a device name no one claims does not exist
    // (it never reaches the file system).
    std::wstring unclaimed = L"\\\\.\\KVOdevice";
    // The name ends in a letter, so the opener declines. OPEN_ALWAYS would create a file if the
    // name were passed on to the file system, so a failure shows that it was not.
    EXPECT_EQ(CreateFileW(unclaimed.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(seenByFallback, unclaimed);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // A null opener removes the registration for that prefix.
    registerDeviceOpener(L"\\\\.\\KVOTEST", nullptr);
    registerDeviceOpener(L"\\\\.\\KVO", nullptr);
    // Clears the name recorded by the first open; if it is still empty afterwards, the removed
    // opener was not called.
    seenByPort.clear();
    EXPECT_EQ(CreateFileW(L"\\\\.\\kvotest7", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_TRUE(seenByPort.empty());
}

}  // namespace
