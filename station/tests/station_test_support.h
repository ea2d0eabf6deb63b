// Helpers shared by the station's unit tests: a fresh registry folder per
// test and type-library files written to a temporary folder.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kvo/com/typelib.h"
#include "kvo/win/settings.h"

namespace kvo::station::testing {

// A file's bytes as they are on disk ("" when it cannot be read).
inline std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files this process writes hold at most `bytes` each while it lives,
// as on a disk that is full: a write past the limit is refused (EFBIG)
// instead of the process being stopped by SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    sighandler_t m_signal = SIG_DFL;
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-station-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Points the registry at a fresh folder for the test's lifetime.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { kvo::win::setSetting("KVO_REGISTRY_DIR", (m_folder.path() / "registry").string()); }
    void TearDown() override { kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt); }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        const auto path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::string writeTypeLibrary(const std::string& name, const kvo::com::TypeLibrary& library) {
        const auto bytes = kvo::com::serializeTypeLibrary(library);
        return writeFile(name, std::string(bytes.begin(), bytes.end()));
    }

    TempFolder m_folder;
};

inline kvo::com::TypeData makeType(kvo::com::TypeKind kind, const char* name, const char* guid, const char* doc = "") {
    kvo::com::TypeData type;
    type.kind = kind;
    type.name = name;
    type.doc = doc;
    type.guid = *kvo::win::guidFromString(std::string_view(guid));
    return type;
}

// A library with an interface between two coclasses, so a listing has to
// pick the coclasses out.
inline kvo::com::TypeLibrary sampleLibrary() {
    using kvo::com::TypeKind;
    kvo::com::TypeLibrary library;
    library.libid = *kvo::win::guidFromString(std::string_view("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    library.majorVersion = 2;
    library.minorVersion = 5;
    library.name = "SampleLib";
    library.doc = "Sample 2.5 Type Library";
    auto unknownBase = [] {
        kvo::com::ImplData base;
        base.ref.name = "IUnknown";
        base.ref.guid = *kvo::win::guidFromString(std::string_view("{00000000-0000-0000-C000-000000000046}"));
        return base;
    };
    kvo::com::TypeData first = makeType(TypeKind::CoClass, "First", "{11111111-2222-3333-4444-555555555555}", "First Class");
    kvo::com::TypeData iface = makeType(TypeKind::Interface, "ISample", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    iface.impls.push_back(unknownBase());
    kvo::com::TypeData second = makeType(TypeKind::CoClass, "Second", "{66666666-7777-8888-9999-AAAAAAAAAAAA}");
    kvo::com::ImplData impl;
    impl.ref.index = 1;
    impl.flags = 1;  // IMPLTYPEFLAG_FDEFAULT
    first.impls.push_back(impl);
    second.impls.push_back(impl);
    library.types = {first, iface, second};
    return library;
}

inline constexpr const char* kSampleListing =
    "  type library SampleLib {01234567-89AB-CDEF-0123-456789ABCDEF} version 2.5 \"Sample 2.5 Type Library\"\n"
    "  coclass First {11111111-2222-3333-4444-555555555555} \"First Class\"\n"
    "  coclass Second {66666666-7777-8888-9999-AAAAAAAAAAAA}\n";

}  // namespace kvo::station::testing
