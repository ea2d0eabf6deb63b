// The compiler on source text: what it refuses (with the line that is at
// fault) and what it builds from the fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kvo/midl/midl.h"

namespace {

using kvo::com::TypeKind;
using kvo::midl::CompileError;
using kvo::midl::compileSource;

// Calls the compiler in process on source strings and on the sample fixture, and checks the thrown
// error or the returned library, header and file list. The refusals are a table of cases run by
// one loop; the other tests each build a small source and inspect the result. Most sources pass
// through withIid first, which fills in interface ids so that the text stays short. One test
// compiles a host library, writes it to disk and imports it in a second compile, so its steps must
// stay in that order.
struct BadCase {
    const char* name;
    const char* source;
    int line;
    const char* message;
};

// Must not contain upper-case UUID, or the loop in withIid would never end. It also has no line
// break, so filling it in leaves the expected line numbers valid.
const char* const kIid = "uuid(11111111-2222-3333-4444-555555555555)";

// Replaces each upper-case UUID in the text with the same id attribute. Sources whose types need
// different ids write the others out as lower-case uuid(...), which the search does not match.
std::string withIid(const char* text) {
    std::string s = text;
    std::size_t at;
    while ((at = s.find("UUID")) != std::string::npos) s.replace(at, 4, kIid);
    return s;
}

TEST(MidlErrors, RefusesWithFileAndLine) {
    const BadCase cases[] = {
        {"missing uuid", "\n[object]\ninterface IA : IUnknown { HRESULT A(); };\n", 3, "interface IA has no uuid"},
        {"unknown type", "[object, UUID] interface IA : IUnknown {\n  HRESULT A([in] widget w);\n};", 2,
         "unknown type 'widget'"},
        {"unterminated interface", "[object, UUID] interface IA : IUnknown {\n HRESULT A();\n", 1,
         "unterminated interface IA"},
        {"unterminated library", "[UUID] library L {\n\n", 1, "unterminated library L"},
        {"unterminated coclass", "[UUID] library L {\n [UUID] coclass C {\n", 2, "unterminated coclass C"},
        {"unknown attribute", "[object, UUID,\n shiny] interface IA : IUnknown { };", 2,
         "attribute 'shiny' is not supported"},
        {"unknown base", "[object, UUID]\ninterface IA : IMissing { };", 2, "unknown base interface 'IMissing'"},
        {"dual needs IDispatch", "[object, UUID, dual]\ninterface IA : IUnknown { };", 2,
         "must derive from IDispatch"},
        {"dual returns HRESULT", "[object, UUID, dual] interface IA : IDispatch {\n [id(1)] long A(); };", 2,
         "must return HRESULT"},
        {"dispinterface needs ids", "[UUID] library L { [UUID] dispinterface D { methods:\n void A(); }; };", 2,
         "needs an id"},
        {"duplicate id", "[object, UUID] interface IA : IDispatch {\n [id(1)] HRESULT A();\n [id(1)] HRESULT B(); };",
         3, "id(1) is used twice"},
        {"malformed uuid", "[object,\n uuid(1234-zz)] interface IA : IUnknown { };", 2, "malformed uuid"},
        {"unterminated string", "[object, UUID, helpstring(\"abc\n)] interface IA : IUnknown { };", 1,
         "unterminated string"},
        {"unterminated comment", "\n/* no end\n\n", 2, "unterminated comment"},
        {"coclass names unknown", "[UUID] library L {\n [UUID] coclass C {\n [default] interface INope; }; };", 3,
         "unknown interface INope"},
        {"conditional directive", "\n\n#ifdef X\n", 3, "#ifdef is not supported"},
        {"interface by value", "[object, UUID] interface IA : IUnknown {\n HRESULT A([in] IUnknown p); };", 2,
         "only be passed by pointer"},
        {"out needs pointer", "[object, UUID] interface IA : IUnknown {\n HRESULT A([out] long p); };", 2,
         "must be a pointer"},
        {"missing import", "\nimport \"nowhere.idl\";", 2, "cannot find imported file"},
        {"forward never defined", "[UUID] library L {\n interface IGhost;\n};", 2, "never defined"},
        {"struct with a body", "\ntypedef struct S { long a; } S;", 2, "with a body is not supported"},
        {"typedef of other kinds", "\ntypedef union U U;", 2, "only 'typedef enum', 'typedef struct'"},
        {"external type by value", "typedef struct tagR R;\n[object, UUID] interface IA : IUnknown {\n HRESULT A([in] R r); };",
         3, "can only be passed by pointer"},
        {"external type in a library",
         "typedef class CThing CThing;\n[object, UUID] interface IA : IUnknown {\n HRESULT A([in] CThing* p); };\n"
         "[uuid(33333333-2222-3333-4444-555555555555)] library L { interface IA; };",
         3, "has no type-library form"},
        {"second library", "[UUID] library A { };\n[UUID] library B { };", 2, "a second library block"},
        {"missing type library", "\n[UUID] library L {\n importlib(\"nowhere.tlb\");\n};", 3,
         "cannot find imported type library"},
        {"missing semicolon", "[object, UUID] interface IA : IUnknown {\n HRESULT A()\n};", 3, "expected ';'"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            compileSource(withIid(c.source), "/src/bad.idl");
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "compiled without an error";
        } catch (const CompileError& e) {
            EXPECT_EQ(e.file(), "/src/bad.idl");
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
            // Prefix test on the full text, which must read like "/src/bad.idl:3: error: "
            // followed by the message, the form that build tools can locate.
            EXPECT_EQ(std::string(e.what()).rfind("/src/bad.idl:" + std::to_string(c.line) + ": error: ", 0), 0u)
                << e.what();
        }
    }
}

TEST(MidlCompile, AutomaticMemberIdsAndSlotsFollowTheBaseChain) {
    auto r = compileSource(withIid(R"(
        [object, UUID] interface IBase : IDispatch { HRESULT A(); HRESULT B(); };
        [object, uuid(22222222-2222-3333-4444-555555555555)] interface IDerived : IBase { HRESULT C(); };
        [uuid(33333333-2222-3333-4444-555555555555)] library L { interface IDerived; };
    )"),
                           "t.idl");
    // A fatal assertion, since the next line dereferences the optional library.
    ASSERT_TRUE(r.library);
    const auto& lib = *r.library;
    ASSERT_EQ(lib.types.size(), 2u);
    // The base is pulled in ahead of the interface that names it.
    EXPECT_EQ(lib.types[0].name, "IBase");
    EXPECT_EQ(lib.types[1].name, "IDerived");
    ASSERT_EQ(lib.types[1].impls.size(), 1u);
    // An index of 0 or more is a position in lib.types, here IBase. This holds only because the
    // base was placed there although the library block names just IDerived.
    EXPECT_EQ(lib.types[1].impls[0].ref.index, 0);
    // The automatic id combines the depth in the base chain with the position among the
    // interface's own methods. Counting IUnknown as 0 and IDispatch as 1, IBase is at 2, so A and
    // B get 0x60020000 and 0x60020001. IDerived is at 3 and its count starts again, so C gets
    // 0x60030000.
    EXPECT_EQ(lib.types[0].funcs[0].memid, 0x60020000);
    EXPECT_EQ(lib.types[0].funcs[1].memid, 0x60020001);
    EXPECT_EQ(lib.types[1].funcs[0].memid, 0x60030000);
    // Slots run on through the whole chain, unlike the ids. IUnknown has three methods and
    // IDispatch four, so A takes slot 7, B takes 8 and C, in the derived interface, takes 9.
    EXPECT_EQ(lib.types[0].funcs[1].vtableSlot, 8);
    EXPECT_EQ(lib.types[1].funcs[0].vtableSlot, 9);
    // An index of -1 means the base lies outside this library and is identified by the reference
    // itself, here by its name.
    EXPECT_EQ(lib.types[0].impls[0].ref.index, -1);
    EXPECT_EQ(lib.types[0].impls[0].ref.name, "IDispatch");
}

TEST(MidlCompile, NoLibraryBlockGivesHeaderOnly) {
    auto r = compileSource(withIid("[object, UUID] interface IA : IUnknown { HRESULT A([in] long x); };"), "a.idl");
    EXPECT_FALSE(r.library);
    // The IDL type long must come out as LONG, and the attributes survive only as a comment.
    EXPECT_NE(r.header.find("virtual HRESULT STDMETHODCALLTYPE A(/* [in] */ LONG x) = 0;"), std::string::npos)
        << r.header;
    // The last two groups of the id, 4444 and 555555555555, become the eight single bytes at the
    // end: two of 0x44 and six of 0x55.
    EXPECT_NE(r.header.find("inline constexpr IID IID_IA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, "
                            "0x55, 0x55, 0x55, 0x55}};"),
              std::string::npos)
        << r.header;
}

TEST(MidlCompile, HelpStringsCannotBreakTheHeader) {
    // Both help strings are hostile to a // comment. A backslash at the end of the line would
    // splice the following declaration into the comment, and a decoded \n would push the rest of
    // the text out of it as code. The raw string keeps these backslashes for the IDL compiler to
    // interpret.
    auto r = compileSource(withIid(R"([object, UUID, helpstring("ends in C:\\")]
        interface IA : IUnknown { HRESULT A(); };
        [object, uuid(22222222-2222-3333-4444-555555555555), helpstring("a */ b /* c\n d")]
        interface IB : IUnknown { HRESULT B(); };)"),
                           "h.idl");
    // Comment lines carry the help strings: none may continue onto the next
    // line or open or close a block comment.
    std::size_t start = 0;
    while (start < r.header.size()) {
        std::size_t end = r.header.find('\n', start);
        // The last line may lack a line break; it is then taken up to the end of the text, and the
        // loop stops below.
        std::string line = r.header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("//", 0) == 0) {
            EXPECT_NE(line.back(), '\\') << line;
            EXPECT_EQ(line.find("*/"), std::string::npos) << line;
            EXPECT_EQ(line.find("/*"), std::string::npos) << line;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The two backslashes in the IDL appear as the four characters \x5c, so the comment line ends
    // in a letter.
    EXPECT_NE(r.header.find("// interface IA: ends in C:\\x5c\n"), std::string::npos) << r.header;
    // The declaration after the second help string must still be there.
    EXPECT_NE(r.header.find("inline constexpr IID IID_IB"), std::string::npos);
}

TEST(MidlCompile, FixtureHeaderKeepsOutsideInterfacesOutOfTheLibrary) {
    kvo::midl::Options options;
    options.importDirs.push_back(KVO_MIDL_FIXTURES "/imports");
    auto r = kvo::midl::compileFile(KVO_MIDL_FIXTURES "/sample.idl", options);
    ASSERT_TRUE(r.library);
    // Declared but never referenced by the library: header only.
    EXPECT_NE(r.header.find("struct INotInLibrary : public IUnknown"), std::string::npos);
    EXPECT_EQ(r.library->findType("INotInLibrary"), nullptr);
    // Imported declarations come from the import's own header.
    EXPECT_NE(r.header.find("#include \"host_h.h\""), std::string::npos);
    // The colon limits the search to a definition with a base; a mere forward declaration would
    // not match.
    EXPECT_EQ(r.header.find("struct IHostSite :"), std::string::npos);
    EXPECT_EQ(r.header.find("not copied"), std::string::npos);
    // Every file read is a dependency of the outputs.
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_NE(r.files[1].find("host.idl"), std::string::npos);
}

// A host library built once, then used through importlib the way module
// libraries use the station's: its types stay outside, referenced by guid.
TEST(MidlCompile, ImportedTypeLibraryTypesStayOutside) {
    // Ids are written out in full and all differ, because the importing library refers to these
    // types by guid.
    auto host = compileSource(R"(
        [object, uuid(44444444-2222-3333-4444-555555555555), oleautomation]
        interface IHostBase : IDispatch { HRESULT A(); HRESULT B(); };
        [uuid(55555555-2222-3333-4444-555555555555)] library HostLib {
            [uuid(66666666-2222-3333-4444-555555555555)] dispinterface IHostEvents { methods: [id(1)] void Fired(); };
            interface IHostBase;
        };
    )",
                              "host.idl");
    ASSERT_TRUE(host.library);
    std::string pattern = (std::filesystem::temp_directory_path() / "kvo-midl-lib-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::path dir = pattern;
    auto bytes = kvo::com::serializeTypeLibrary(*host.library);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the second compile opens it.
    std::ofstream((dir / "host.tlb").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    kvo::midl::Options options;
    options.importDirs.push_back(dir.string());
    // The module derives from one host type and names another as its event source, which covers
    // both kinds of outside reference. mod.idl is never written: the path only names the text.
    auto r = compileSource(withIid(R"(
        [uuid(77777777-2222-3333-4444-555555555555)] library ModLib {
            importlib("stdole2.tlb");
            importlib("host.tlb");
            [object, UUID] interface IModule : IHostBase { HRESULT C(); };
            [uuid(88888888-2222-3333-4444-555555555555)] coclass Module {
                [default] interface IModule;
                [default, source] dispinterface IHostEvents;
            };
        };
    )"),
                           (dir / "mod.idl").string(), options);
    // Removed before the assertions, so that a fatal one cannot leave the folder behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(r.library);
    const auto& lib = *r.library;
    ASSERT_EQ(lib.types.size(), 2u);  // IModule and Module; the host's types are not copied
    const auto& module = *lib.findType("IModule");
    // The base exists only in host.tlb, so the reference is an outside one, although the compiler
    // had to read its methods to number C.
    EXPECT_EQ(module.impls[0].ref.index, -1);
    EXPECT_EQ(module.impls[0].ref.name, "IHostBase");
    EXPECT_EQ(module.funcs[0].vtableSlot, 9);          // after IDispatch's seven and A, B
    EXPECT_EQ(module.funcs[0].memid, 0x60030000);      // one level below IHostBase
    EXPECT_EQ(module.flags & 0x1000, 0x1000);          // dispatchable through its base
    const auto& coclass = *lib.findType("Module");
    EXPECT_EQ(coclass.impls[1].ref.index, -1);
    EXPECT_EQ(coclass.impls[1].ref.guid, host.library->findType("IHostEvents")->guid);
    // The two attributes combine as bits: 0x1 for default and 0x2 for source.
    EXPECT_EQ(coclass.impls[1].flags, 0x3);
    // The include is conditional here, while the import in the fixture test gives a plain one. A
    // host_h.h that was never generated is therefore not an include error in itself.
    EXPECT_NE(r.header.find("#if __has_include(\"host_h.h\")"), std::string::npos);
    EXPECT_NE(r.header.find("struct IModule : public IHostBase"), std::string::npos);
    // stdole2.tlb adds no entry, even though it is named before host.tlb, which still stands at
    // index 1.
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_NE(r.files[1].find("host.tlb"), std::string::npos);
}

}  // namespace

// Typedefs of outside structs and classes are passed on to the header as written, in source order,
// and can then be used through pointers. The source has no library block on purpose: the error
// table shows that such a type is refused by value and also inside a library.
TEST(MidlCompile, TypedefStructNamesAHeaderTypeForPointersOutsideLibraries) {
    auto r = compileSource(withIid(R"(
        typedef struct tagRECT RECT;
        typedef class CDC CDC;
        [object, UUID] interface IPrintish : IUnknown {
            HRESULT Draw([in] CDC* pDC, [in, out] RECT* rect);
        };
    )"),
                           "t.idl");
    EXPECT_FALSE(r.library);
    EXPECT_NE(r.header.find("typedef struct tagRECT RECT;\ntypedef class CDC CDC;\n"), std::string::npos) << r.header;
    EXPECT_NE(r.header.find("Draw(/* [in] */ CDC* pDC, /* [in, out] */ RECT* rect)"), std::string::npos) << r.header;
}
