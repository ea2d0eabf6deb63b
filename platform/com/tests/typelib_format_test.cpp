// The type-library file format: round trip, and outside input that is
// truncated, corrupted or inconsistent gives TYPE_E_* errors, never a crash.
#include <gtest/gtest.h>

#include <fstream>

#include "kvo/com/typelib.h"
#include "kvo/win/error.h"
#include "kvo/win/resource.h"
#include "typelib_fixture.h"

namespace {

using kvo::com::parseTypeLibrary;
using kvo::com::serializeTypeLibrary;
using kvo::com::TypeKind;
using kvo::com::TypeLibrary;
using kvo::com::TypeLibraryError;
using namespace typelib_fixture;

// Turns a refusal into its HRESULT, and acceptance into S_OK, so tests can compare codes. Only
// TypeLibraryError is caught: another exception type escapes and fails the test. Passing false for
// checksum lets altered bytes get as far as the structure reader instead of being stopped by the
// sum.
HRESULT parseError(const std::vector<std::uint8_t>& bytes, bool checksum = true) {
    try {
        parseTypeLibrary(bytes, checksum);
    } catch (const TypeLibraryError& e) {
        return e.code();
    }
    return S_OK;
}

// Writes the lowest byte first: 0x4C4C4548 becomes 48 45 4C 4C. The four bytes from `at` must
// already exist, since the vector is not grown.
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offset of the type count: after the header and the library record.
std::size_t typeCountOffset(const TypeLibrary& lib) {
    // The fixed fields take 28 bytes, each of the three strings a 4-byte length plus its text, and
    // 4 more bytes stand before the count. For the sample, name and doc add 12 and 26. This sum
    // must follow the writer's layout, or the count cases below would patch some other field.
    return kvo::com::kTypeLibraryHeaderSize + 16 + 2 + 2 + 4 + 2 + 1 + 1 + (4 + lib.name.size()) +
           (4 + lib.doc.size()) + (4 + lib.helpFile.size()) + 4;
}

TEST(TypeLibFormat, RoundTripKeepsEveryField) {
    TypeLibrary lib = sampleLibrary();
    auto bytes = serializeTypeLibrary(lib);
    TypeLibrary back = parseTypeLibrary(bytes);
    // Comparing the bytes again covers whatever the writer stores. The checks after it compare
    // with known values, which would also show a field that is left out in both directions.
    EXPECT_EQ(serializeTypeLibrary(back), bytes);

    EXPECT_EQ(back.libid, kLibId);
    EXPECT_EQ(back.minorVersion, 10);
    EXPECT_EQ(back.doc, "Meter 1.0 Type Library");
    ASSERT_EQ(back.types.size(), lib.types.size());
    // Inside references come back with the name and guid of their target.
    const auto* meter = back.findType(kClsidMeter);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->impls[1].ref.name, "IMeterEx");
    EXPECT_EQ(meter->impls[1].ref.guid, kIidMeterEx);
    EXPECT_EQ(meter->impls[2].flags, 0x3);
    EXPECT_EQ(back.baseOf(*back.findType("imeterex")), back.findType(kIidMeter));  // names without case
    const auto& value = back.findType(kIidMeter)->funcs[0];
    EXPECT_EQ(value.doc, "Current value");
    EXPECT_EQ(value.params[0].type.vt, 26);
    EXPECT_EQ(value.params[0].type.inner.at(0).vt, 5);
    const auto& mode = *back.findType("MeterMode");
    EXPECT_EQ(mode.kind, TypeKind::Enum);
    EXPECT_EQ(mode.vars[1].value, 5);
    EXPECT_TRUE(mode.vars[1].hasValue);
    // The seven types split into two coclasses, one dispinterface, three interfaces (IMeter,
    // IMeterEx, IPrivate) and the enum, which none of these lists counts.
    EXPECT_EQ(back.coclasses().size(), 2u);
    EXPECT_EQ(back.dispinterfaces().size(), 1u);
    EXPECT_EQ(back.interfaces().size(), 3u);
}

TEST(TypeLibFormat, EveryTruncationIsRefused) {
    auto bytes = serializeTypeLibrary(sampleLibrary());
    // Stops one short of the full size, because the whole file is valid.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        HRESULT plain = parseError(cut);
        EXPECT_TRUE(plain == TYPE_E_INVDATAREAD || plain == TYPE_E_UNSUPFORMAT) << "length " << n;
        // With the header made to agree, the structure reader itself must
        // notice the missing bytes.
        if (n >= kvo::com::kTypeLibraryHeaderSize) {
            // Offset 12 holds the payload size; the guard above keeps the subtraction from
            // wrapping below zero. The checksum is off because the stored sum still belongs to the
            // full payload. At n equal to the header size the payload is empty, and that too must
            // be refused.
            putU32(cut, 12, static_cast<std::uint32_t>(n - kvo::com::kTypeLibraryHeaderSize));
            EXPECT_EQ(parseError(cut, false), TYPE_E_INVDATAREAD) << "length " << n;
        }
    }
}

TEST(TypeLibFormat, CorruptedBytesAreRefusedOrHarmless) {
    const auto bytes = serializeTypeLibrary(sampleLibrary());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // No mask is zero, so each one really changes the byte: its lowest bit, its highest bit or
        // all eight.
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            auto bad = bytes;
            bad[i] ^= mask;
            // The checksum catches every change to the payload.
            EXPECT_NE(parseError(bad), S_OK) << "byte " << i;
            // Without it, whatever the structure reader accepts is a library
            // that passes its own checks.
            try {
                TypeLibrary lib = parseTypeLibrary(bad, false);
                // Shares the catch with the parser, so a refusal from either is fine as long as it
                // has one of the two codes.
                lib.validate();
            } catch (const TypeLibraryError& e) {
                EXPECT_TRUE(e.code() == TYPE_E_INVDATAREAD || e.code() == TYPE_E_UNSUPFORMAT) << e.what();
            }
        }
    }
}

TEST(TypeLibFormat, MalformedHeadersAndCounts) {
    const TypeLibrary lib = sampleLibrary();
    const auto good = serializeTypeLibrary(lib);
    // Header cases keep the checksum on. The count cases turn it off, since the patched payload
    // would otherwise be refused before its count is read.
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        bool checksum;
        HRESULT expected;
    };
    const Case cases[] = {
        {"signature", 0, 0x4C4C4548, true, TYPE_E_UNSUPFORMAT},
        {"newer format", 8, 2, true, TYPE_E_UNSUPFORMAT},
        {"payload size", 12, 5, true, TYPE_E_INVDATAREAD},
        {"checksum", 16, 0, true, TYPE_E_INVDATAREAD},
        {"huge type count", typeCountOffset(lib), 0xFFFF, false, TYPE_E_INVDATAREAD},
        {"more types than allowed", typeCountOffset(lib), 0x7FFFFFFF, false, TYPE_E_INVDATAREAD},
        {"fewer types than present", typeCountOffset(lib), 1, false, TYPE_E_INVDATAREAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = good;
        // The version case changes a single byte; putU32 would also overwrite bytes 9 to 11.
        if (c.at == 8)
            bad[8] = static_cast<std::uint8_t>(c.value);
        else
            putU32(bad, c.at, c.value);
        EXPECT_EQ(parseError(bad, c.checksum), c.expected);
    }
    EXPECT_EQ(parseError({}), TYPE_E_UNSUPFORMAT);
}

TEST(TypeLibFormat, InconsistentModelsFailTheirChecks) {
    // Each spoil function breaks one rule in a fresh sample, so damage never adds up between
    // cases. The indices follow the order in sampleLibrary: 0 is IMeter, 1 IMeterEx, 3 the enum, 4
    // and 5 the coclasses.
    struct Case {
        const char* name;
        void (*spoil)(TypeLibrary&);
    };
    const Case cases[] = {
        {"reference past the end", [](TypeLibrary& l) { l.types[4].impls[0].ref.index = 99; }},
        {"coclass implements a coclass", [](TypeLibrary& l) { l.types[4].impls[0].ref.index = 5; }},
        {"circular bases",
         [](TypeLibrary& l) {
             l.types[0].impls[0].ref.index = 1;  // IMeter : IMeterEx : IMeter
         }},
        {"two bases", [](TypeLibrary& l) { l.types[1].impls.push_back(l.types[1].impls[0]); }},
        {"pointer without target", [](TypeLibrary& l) { l.types[0].funcs[0].params[0].type.inner.clear(); }},
        {"unknown variant type", [](TypeLibrary& l) { l.types[0].funcs[2].params[0].type.vt = 0x0FFF; }},
        {"nameless type", [](TypeLibrary& l) { l.types[3].name.clear(); }},
        {"coclass with methods", [](TypeLibrary& l) { l.types[4].funcs.push_back(l.types[0].funcs[0]); }},
        {"type nested too deep",
         [](TypeLibrary& l) {
             // Must be a reference, or only a copy would be nested. pointerTo takes its argument
             // by value, so t can be wrapped and assigned back to itself 20 times.
             auto& t = l.types[0].funcs[2].params[0].type;
             for (int i = 0; i < 20; ++i) t = pointerTo(t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeLibrary lib = sampleLibrary();
        c.spoil(lib);
        try {
            lib.validate();
            // Not fatal, so the writer check below and the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const TypeLibraryError& e) {
            EXPECT_EQ(e.code(), TYPE_E_INVDATAREAD);
        }
        // The writer refuses to produce such a file at all.
        EXPECT_THROW(serializeTypeLibrary(lib), TypeLibraryError);
    }
}

TEST(TypeLibFormat, WideTextConversionRefusesBrokenSequences) {
    EXPECT_EQ(kvo::com::typeLibWide("Ř µ°€"), L"Ř µ°€");
    EXPECT_EQ(kvo::com::typeLibNarrow(L"Ř µ°€"), "Ř µ°€");
    EXPECT_EQ(kvo::com::typeLibWide("a\xC5"), L"a\uFFFD");       // cut in the middle of a character
    // The literals are split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(kvo::com::typeLibWide("\xFF" "b"), L"\uFFFD" L"b");  // never a lead byte
    // The bytes encode U+D800, which UTF-8 does not allow; each of the three is replaced on its
    // own.
    EXPECT_EQ(kvo::com::typeLibWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // a surrogate half
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty folder that
// is removed when the test ends.
class TypeLibFiles : public ::testing::Test {
protected:
    TempDir dir;

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = (dir.path() / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(TypeLibFiles, LoadsTlbFilesAndModuleResources) {
    TypeLibrary first = sampleLibrary();
    TypeLibrary second = sampleLibrary();
    // The different name shows which of the two resources was loaded.
    second.name = "SecondLib";
    std::string tlb = write("meter.tlb", serializeTypeLibrary(first));
    EXPECT_EQ(kvo::com::loadTypeLibraryFile(tlb).name, "MeterLib");

    // A resource image as modules carry it: TYPELIB #1 and #2.
    kvo::res::ResourceImageBuilder builder;
    auto asBytes = [](const std::vector<std::uint8_t>& v) {
        std::vector<std::byte> out(v.size());
        std::memcpy(out.data(), v.data(), v.size());
        return out;
    };
    builder.add(kvo::res::ResId::named(L"TYPELIB"), kvo::res::ResId(WORD(1)), 0, asBytes(serializeTypeLibrary(first)));
    builder.add(kvo::res::ResId::named(L"TYPELIB"), kvo::res::ResId(WORD(2)), 0,
                asBytes(serializeTypeLibrary(second)));
    auto image = builder.build();
    std::vector<std::uint8_t> raw(image.size());
    std::memcpy(raw.data(), image.data(), image.size());
    std::string module = write("module.so", raw);

    EXPECT_EQ(kvo::com::loadTypeLibraryFile(module).name, "MeterLib");
    // A backslash and a number after the path pick the resource; without them, as above, the load
    // gives #1.
    EXPECT_EQ(kvo::com::loadTypeLibraryFile(module + "\\2").name, "SecondLib");

    const auto firstBytes = serializeTypeLibrary(first);
    struct Bad {
        std::string path;
        HRESULT code;
    };
    // The write calls run while the array is filled, so the files exist before the loop. The
    // 40-byte cut keeps its signature and is therefore refused as damaged data, while the plain
    // text is not taken for a library at all.
    const Bad bad[] = {
        {module + "\\3", TYPE_E_CANTLOADLIBRARY},
        {(dir.path() / "missing.tlb").string(), TYPE_E_CANTLOADLIBRARY},
        {write("text.txt", {'h', 'e', 'l', 'l', 'o'}), TYPE_E_CANTLOADLIBRARY},
        {write("cut.tlb", std::vector<std::uint8_t>(firstBytes.begin(), firstBytes.begin() + 40)), TYPE_E_INVDATAREAD},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.path);
        try {
            kvo::com::loadTypeLibraryFile(b.path);
            ADD_FAILURE() << "loaded";
        } catch (const TypeLibraryError& e) {
            EXPECT_EQ(e.code(), b.code) << e.what();
        }
    }
}

}  // namespace
