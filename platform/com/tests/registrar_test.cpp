// The registrar: scripts register and unregister as the framework documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_support.h"
#include "kvo/atl/registrar.h"

namespace {

using kvo::test::keyExists;
using kvo::test::readString;
using kvo::test::readValue;

// One expectation: whether the key at path is present at a given moment.
struct KeyState {
    std::wstring path;  // under HKEY_CLASSES_ROOT unless it starts with "HKCU:"
    bool exists;
};

// Picks the root and strips the marker from the caller's string: "HKCU:Two Words" becomes "Two
// Words" under HKEY_CURRENT_USER. A path without the marker is left as it is.
HKEY rootOf(std::wstring& path) {
    if (path.rfind(L"HKCU:", 0) == 0) {
        path.erase(0, 5);
        return HKEY_CURRENT_USER;
    }
    return HKEY_CLASSES_ROOT;
}

void expectKeys(const std::vector<KeyState>& keys, const char* phase) {
    // Iterates over copies, because rootOf edits the path and the table must stay unchanged.
    for (KeyState k : keys) {
        HKEY root = rootOf(k.path);
        EXPECT_EQ(keyExists(root, k.path), k.exists) << phase << ": " << std::string(k.path.begin(), k.path.end());
    }
}

// One row of the table test. The existing keys are made first, then the script is registered and
// checked, then the same script is unregistered and checked again.
struct ScriptCase {
    const char* what;
    std::vector<std::wstring> existing;  // keys created before registering
    std::wstring script;
    std::vector<KeyState> afterRegister;
    std::vector<KeyState> afterUnregister;
};

class Registrar : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so every test starts with an empty registry
    // of its own.
    kvo::test::TempRegistry registry;
};

TEST_F(Registrar, ScriptsRegisterAndUnregister) {
    // All rows run in one registry and some leave keys behind, such as CLSID, Shared and Parent. A
    // new row should therefore use key names that no other row relies on. The rows fix the removal
    // rule: unregistering deletes the script's keys from the inside out, but keeps a key marked
    // NoRemove and any key that still has subkeys.
    const ScriptCase cases[] = {
        {"nested keys, all removed again",
         {},
         L"HKCR { Kvo.Thing.1 = s 'A thing' { CLSID = s '{X}' } }",
         {{L"Kvo.Thing.1", true}, {L"Kvo.Thing.1\\CLSID", true}},
         {{L"Kvo.Thing.1", false}}},
        {"NoRemove keeps the key, its own children go",
         {},
         L"HKCR { NoRemove CLSID { ForceRemove {ABC} = s 'x' { InprocServer32 = s 'lib.so' } } }",
         {{L"CLSID\\{ABC}\\InprocServer32", true}},
         {{L"CLSID", true}, {L"CLSID\\{ABC}", false}}},
        {"ForceRemove clears what was there before",
         {L"Stale\\Old\\Deeper"},
         L"HKCR { ForceRemove Stale { New } }",
         {{L"Stale\\New", true}, {L"Stale\\Old", false}},
         {{L"Stale", false}}},
        {"Delete removes a key at registration and nothing below is written",
         {L"Gone\\Sub"},
         L"HKCR { Delete Gone { Child } Kept }",
         {{L"Gone", false}, {L"Gone\\Child", false}, {L"Kept", true}},
         {{L"Kept", false}}},
        {"a key that still has other subkeys stays",
         {L"Shared\\Foreign"},
         L"HKCR { Shared { Mine } }",
         {{L"Shared\\Mine", true}, {L"Shared\\Foreign", true}},
         {{L"Shared", true}, {L"Shared\\Foreign", true}, {L"Shared\\Mine", false}}},
        {"a NoRemove child keeps its parent",
         {},
         L"HKCR { Parent { NoRemove Child } }",
         {{L"Parent\\Child", true}},
         {{L"Parent\\Child", true}, {L"Parent", true}}},
        {"quoted names and other roots",
         {},
         L"HKCU { 'Two Words' { 'It''s' } }\nHKEY_CLASSES_ROOT { 'val' }",
         {{L"HKCU:Two Words\\It's", true}, {L"val", true}},
         {{L"HKCU:Two Words", false}, {L"val", false}}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Creating a key creates its missing parents as well, so "Stale\Old\Deeper" sets up three
        // levels at once.
        for (const std::wstring& k : c.existing) ASSERT_TRUE(kvo::test::createKey(HKEY_CLASSES_ROOT, k));
        kvo::atl::Registrar r;
        ASSERT_EQ(r.registerScript(c.script), S_OK) << std::string(r.lastError().begin(), r.lastError().end());
        expectKeys(c.afterRegister, "after register");
        // Unregistering takes the script text again, so the script itself says what has to be
        // removed.
        ASSERT_EQ(r.unregisterScript(c.script), S_OK) << std::string(r.lastError().begin(), r.lastError().end());
        expectKeys(c.afterUnregister, "after unregister");
    }
}

TEST_F(Registrar, ValuesOfEveryKind) {
    kvo::atl::Registrar r;
    // The text is inserted inside a quoted string, where two quotes stand for one: lib''x.so in
    // the script ends up as lib'x.so in the registry.
    r.addReplacement(L"MODULE", L"/opt/kvo/lib''x.so");  // quotes doubled, as CComModule passes the path
    // Added in lower case but used as %CLSID% in the script, so replacement names must match
    // without regard to case.
    r.addReplacement(L"clsid", L"{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F09}");
    // Covers the value types: s for a string, d for a DWORD in hexadecimal or decimal, b for bytes
    // as hex digit pairs, e for an expandable string. The word val introduces a named value, while
    // an equals sign after a key sets its default value.
    const std::wstring script =
        L"HKCR {\n"
        L"  NoRemove CLSID {\n"
        L"    ForceRemove %CLSID% = s 'Widget 100%%' {\n"
        L"      InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n"
        L"      val Count = d '0x10'\n"
        L"      val Decimal = d '4294967295'\n"
        L"      val Bytes = b '00FF7a'\n"
        L"      val Path = e '%%HOME%%'\n"
        L"    }\n"
        L"  }\n"
        L"}\n";
    ASSERT_EQ(r.registerScript(script), S_OK) << std::string(r.lastError().begin(), r.lastError().end());
    const std::wstring key = L"CLSID\\{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F09}";
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, key), L"Widget 100%") << "%% is a percent sign";
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32"), L"/opt/kvo/lib'x.so");
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    auto count = readValue(HKEY_CLASSES_ROOT, key, L"Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->type, REG_DWORD);
    // 0x10 is stored as a four-byte little-endian number, so the low byte comes first.
    EXPECT_EQ(count->data, (std::vector<BYTE>{0x10, 0, 0, 0}));
    auto dec = readValue(HKEY_CLASSES_ROOT, key, L"Decimal");
    ASSERT_TRUE(dec);
    // 4294967295 is the largest value a DWORD holds, so all four bytes are FF. One more is refused
    // in the bad script table.
    EXPECT_EQ(dec->data, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
    auto bytes = readValue(HKEY_CLASSES_ROOT, key, L"Bytes");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->type, REG_BINARY);
    // The digits are read in pairs and in either case: 00, FF, 7a.
    EXPECT_EQ(bytes->data, (std::vector<BYTE>{0x00, 0xFF, 0x7A}));
    auto path = readValue(HKEY_CLASSES_ROOT, key, L"Path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->type, REG_EXPAND_SZ);
    // The doubled percent signs shrink to single ones when the script is registered. Reading does
    // not expand the variable, so the name itself is seen.
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, key, L"Path"), L"%HOME%");

    // Unregistering removes the named values even of a key that stays.
    ASSERT_TRUE(kvo::test::createKey(HKEY_CLASSES_ROOT, key + L"\\SomeoneElse"));
    // The added subkey keeps the widget key in place, which makes it possible to see that its
    // named values are removed separately. InprocServer32 has no such subkey and disappears.
    ASSERT_EQ(r.unregisterScript(script), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, key));
    // The key was just seen to exist, so an empty result here means that the value is gone and not
    // the key.
    EXPECT_FALSE(readValue(HKEY_CLASSES_ROOT, key, L"Count"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key + L"\\InprocServer32"));
}

// Many of these scripts name the key Written before the point of failure. Its absence afterwards
// shows that a script is checked as a whole before the first write.
TEST_F(Registrar, BadScriptsFailWithoutWritingAnything) {
    struct BadCase {
        const char* what;
        std::wstring script;
    };
    // One hundred nested keys with matching braces. The text is well formed, so the depth alone is
    // the reason to refuse it.
    std::wstring deep = L"HKCR { ";
    for (int i = 0; i < 100; ++i) deep += L"K { ";
    for (int i = 0; i < 100; ++i) deep += L"} ";
    deep += L"}";
    const BadCase cases[] = {
        {"missing closing brace", L"HKCR { Written { Inner }"},
        {"unknown root", L"HKXX { Written }"},
        {"unterminated quote", L"HKCR { Written = s 'text }"},
        {"unknown replacement", L"HKCR { Written = s '%NOPE%' }"},
        {"lone percent", L"HKCR { Written = s '50%' }"},
        {"named value outside a key", L"HKCR { val Written = s 'x' }"},
        {"unknown value type", L"HKCR { Written = x 'x' }"},
        {"unquoted value", L"HKCR { Written = s text }"},
        {"number that is not one", L"HKCR { Written { val N = d '12z' } }"},
        {"number too large", L"HKCR { Written { val N = d '4294967296' } }"},
        {"odd binary digits", L"HKCR { Written { val B = b 'ABC' } }"},
        {"missing equals", L"HKCR { Written { val N d '1' } }"},
        {"stray closing brace", L"HKCR { Written } }"},
        {"nesting without end", deep},
        {"script cut short", L"HKCR { Written ="},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        kvo::atl::Registrar r;
        EXPECT_EQ(r.registerScript(c.script), DISP_E_EXCEPTION);
        EXPECT_FALSE(r.lastError().empty());
        // The rows share one registry, so a key written by one bad script would also show up in
        // the rows after it.
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Written"));
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"K"));
        // The parser looks at syntax alone. An unknown name or a lone percent sign is well-formed
        // text to it and fails later, when registerScript fills in the replacements. The other
        // rows must already fail here.
        EXPECT_EQ(kvo::atl::parseRegistryScript(c.script), c.what == std::string("unknown replacement") ||
                                                                   c.what == std::string("lone percent")
                                                               ? S_OK
                                                               : DISP_E_EXCEPTION)
            << "replacements are not the parser's business";
    }
    EXPECT_EQ(kvo::atl::parseRegistryScript(L""), S_OK) << "an empty script does nothing";
}

TEST_F(Registrar, ResourceBytesInEitherEncoding) {
    // Starts with the UTF-8 byte order mark. The bytes C3 A9 are one character, U+00E9, so a wrong
    // decoding would create a key with another name.
    const char utf8[] = "\xEF\xBB\xBFHKCR { 'Caf\xC3\xA9' }";
    kvo::atl::Registrar r;
    // The size leaves out the terminator that the compiler adds to the literal.
    ASSERT_EQ(r.registerBytes(utf8, sizeof utf8 - 1), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"Caf\u00e9"));
    // FF FE is the byte order mark of little-endian UTF-16, so the low byte of each unit follows
    // first.
    std::string utf16 = "\xFF\xFE";
    for (wchar_t c : std::wstring(L"HKCR { Wide }")) {
        // Writing two bytes by hand gives UTF-16 units even where wchar_t is wider. The text is
        // plain ASCII, so one unit per character is enough.
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    ASSERT_EQ(r.registerBytes(utf16.data(), utf16.size()), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"Wide"));
    // One byte less leaves an odd length, and the last unit cannot be completed.
    EXPECT_EQ(r.registerBytes(utf16.data(), utf16.size() - 1), DISP_E_EXCEPTION) << "half a UTF-16 unit";
}

}  // namespace
