// Resource scripts in, resource images out: strings, the preprocessor,
// dialogs and their controls, menus, accelerators, file resources and
// errors with their line numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "kvo/rc/compiler.h"
#include "kvo/win/resource.h"
#include "kvo/win/styles.h"

namespace {

using kvo::rc::CompileError;
using kvo::res::DialogTemplate;
using kvo::res::MenuTemplate;
using kvo::res::ResId;
using kvo::res::ResourceImage;

namespace fs = std::filesystem;

// Runs a script through the compiler and reads the produced bytes back, so the tests check what a
// loader would see. A script error leaves as CompileError. Messages name the script test.rc.
ResourceImage compile(const std::string& script, const kvo::rc::Options& options = {}) {
    auto result = kvo::rc::compileText(script, "test.rc", options);
    return ResourceImage::parse(std::move(result.image));
}

// Looks the dialog up under type 5, the number of RT_DIALOG. A missing dialog throws, because a
// gtest ASSERT cannot be used in a function that returns a value. Scripts number their dialog 1
// unless the caller passes another id.
DialogTemplate dialogOf(const std::string& script, WORD id = 1) {
    auto img = compile(script);
    const auto* e = img.find(ResId(WORD{5}), ResId(id));
    if (!e) throw std::runtime_error("no dialog");
    return DialogTemplate::parse(e->data);
}

// ---- strings ---------------------------------------------------------------

struct StringCase {
    // Pasted into the script as it stands, with its quotes and any L prefix.
    const char* literal;
    std::wstring expected;
};

TEST(RcStrings, EscapesAndEncodings) {
    // Raw literals hand the backslashes to the resource compiler, while the expected values use
    // C++ escapes. In "\x41\x42C" a narrow hex escape takes two digits, so C stays a letter. In
    // "\101\1012" the second escape stops after 101 and the 2 is text. The UTF-8 case is split
    // before d because C++ would otherwise read \xA1d as one escape. The embedded zero needs an
    // explicit length of 3, or the expected string would end after a.
    const StringCase cases[] = {
        {R"("say ""hi""")", L"say \"hi\""},
        {R"("a\nb\tc")", L"a\nb\tc"},
        {R"("back\\slash")", L"back\\slash"},
        {R"("\x41\x42C")", L"ABC"},
        {R"("\101\1012")", L"AA2"},             // octal, at most three digits
        {R"("a\0b")", std::wstring(L"a\0b", 3)},  // embedded zero kept
        {R"("\xB0\xB5\x80")", L"\u00B0\u00B5\u20AC"},  // narrow escapes through code page 1250
        {R"(L"\x20AC\x0158")", L"\u20AC\u0158"},      // wide escapes are code units
        {"\"\xC5\x98\xC3\xA1" "d\"", L"\u0158\u00E1d"},   // UTF-8 source text
        {R"("Save\aCtrl+S")", L"Save\bCtrl+S"},         // right-aligned menu text
        {R"("one" " two")", L"one two"},                 // adjacent literals join
        {R"("\q")", L"\\q"},                              // unknown escape stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        auto img = compile(std::string("STRINGTABLE\nBEGIN\n  7 ") + c.literal + "\nEND\n");
        auto s = img.loadString(7);
        // Stops this test before the dereference below when the string is missing.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(*s, c.expected);
    }
}

TEST(RcStrings, CodePagePragmaChangesNarrowEscapes) {
    // 0xA5 is the yen sign in 1252 and A-ogonek in 1250.
    auto img = compile("#pragma code_page(1252)\nSTRINGTABLE { 1 \"\\xA5\" }\n#pragma code_page(1250)\n"
                       "STRINGTABLE { 2 \"\\xA5\" }\n");
    EXPECT_EQ(img.loadString(1), L"\u00A5");
    EXPECT_EQ(img.loadString(2), L"\u0104");
}

// String tables are stored in blocks of 16 ids, so 15 is the last slot of the first block and 16
// the first slot of the second. 65535 is the last slot of the last block, since 65535 = 4095 * 16
// + 15.
TEST(RcStrings, TablesSpreadOverBlocksAndLanguages) {
    auto img = compile(R"(
STRINGTABLE
BEGIN
  15 "last of block 0"
  16, "first of block 1"
  65535 "top"
END
LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
STRINGTABLE { 15 "deutsch" }
)");
    EXPECT_EQ(img.loadString(15), L"last of block 0");  // English (US) preferred over German
    // 0x0407 is German with its default sublanguage. Asking for it by number reaches the second
    // table, although both tables fill the same slot.
    EXPECT_EQ(img.loadString(15, 0x0407), L"deutsch");
    EXPECT_EQ(img.loadString(16), L"first of block 1");
    EXPECT_EQ(img.loadString(65535), L"top");
    // Id 14 shares a block with 15 but was not defined. Its slot exists with length zero and must
    // read as absent, not as an empty string.
    EXPECT_FALSE(img.loadString(14).has_value());
}

// ---- preprocessor -------------------------------------------------------------

struct DefineCase {
    // Names the case in the failure trace; the script itself would be hard to read there.
    const char* name;
    const char* script;  // defines string 1 (and maybe more) through the preprocessor
    UINT id;
    std::wstring expected;
};

TEST(RcPreprocessor, DefinesAndConditions) {
    // The expected id or text shows which branch or value was taken. 0x10 << 2 is 16 * 4 = 64, and
    // (BASE+1) is 101. In the case with defined, && binds before ||, so (1 && 1) || 0 holds. In
    // the nested case the inner #endif must close the inner #if, or the #else would pair wrongly,
    // and the lone quote in the skipped text must not count as an open literal. Comment marks
    // inside a string are kept as text.
    const DefineCase cases[] = {
        {"expression", "#define BASE 100\n#define NEXT (BASE+1)\nSTRINGTABLE { NEXT \"x\" }", 101, L"x"},
        {"hex and shift", "#define ID 0x10 << 2\nSTRINGTABLE { ID \"x\" }", 64, L"x"},
        {"ifdef", "#define A\n#ifdef A\nSTRINGTABLE { 1 \"yes\" }\n#else\nSTRINGTABLE { 1 \"no\" }\n#endif", 1, L"yes"},
        {"ifndef", "#ifndef A\nSTRINGTABLE { 1 \"yes\" }\n#endif", 1, L"yes"},
        {"defined ops",
         "#define A 1\n#if defined(A) && !defined(B) || 0\nSTRINGTABLE { 1 \"yes\" }\n#endif", 1, L"yes"},
        {"elif", "#define V 2\n#if V == 1\nSTRINGTABLE { 1 \"one\" }\n#elif V == 2\nSTRINGTABLE { 1 \"two\" }\n"
                 "#else\nSTRINGTABLE { 1 \"other\" }\n#endif",
         1, L"two"},
        {"undef", "#define A\n#undef A\n#ifdef A\nSTRINGTABLE { 1 \"no\" }\n#else\nSTRINGTABLE { 1 \"yes\" }\n#endif",
         1, L"yes"},
        {"nested inactive",
         "#if 0\n#if 1\nSTRINGTABLE { 1 \"no\" }\n#endif\n garbage ' here\n#else\nSTRINGTABLE { 1 \"yes\" }\n#endif", 1,
         L"yes"},
        {"comments", "/* a\n #error no */ STRINGTABLE // tail \"x\n{ 1 \"a//b /*c*/\" }", 1, L"a//b /*c*/"},
        {"continued directive", "#define LONG_ID \\\n  42\nSTRINGTABLE { LONG_ID \"x\" }", 42, L"x"},
        {"builtin symbols", "STRINGTABLE { IDCANCEL \"cancel\" }", 2, L"cancel"},
        {"builtin undefined", "#undef IDOK\n#ifndef IDOK\nSTRINGTABLE { 1 \"gone\" }\n#endif", 1, L"gone"},
        {"builtin redefined", "#define IDOK 7\nSTRINGTABLE { IDOK \"seven\" }", 7, L"seven"},
        {"studio sections",
         "#ifdef APSTUDIO_INVOKED\n1 TEXTINCLUDE\nBEGIN\n \"resource.h\\0\"\nEND\n#endif\n"
         "#if !defined(AFX_RESOURCE_DLL) || defined(AFX_TARG_ENU)\nSTRINGTABLE { 1 \"en\" }\n#endif",
         1, L"en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = compile(c.script);
        // Compares the optional itself, so a missing string is reported as a mismatch and needs no
        // check beforehand.
        EXPECT_EQ(img.loadString(c.id), c.expected);
    }
}

// The C declarations in the header would be syntax errors in a script, so the compile succeeds
// only if they are dropped while IDS_A is kept.
TEST(RcPreprocessor, CommandLineDefinesAndHeadersContributeOnlyDirectives) {
    auto dir = fs::temp_directory_path() / ("kvo_rc_pp_" + std::to_string(::getpid()));
    fs::create_directories(dir / "inc");
    // A header with C code beside its defines, found through the include path.
    std::ofstream(dir / "inc" / "resource.h") << "#define IDS_A 300\nint notResource(void);\nstruct x { int y; };\n";
    kvo::rc::Options options;
    options.includeDirs = {dir / "inc"};
    // PLAIN has no value here, yet the script uses it as an operand of &&. It must therefore count
    // as nonzero, as a bare -D option does with a C compiler.
    options.defines = {{"FLAVOUR", "2"}, {"PLAIN", ""}};
    auto result = kvo::rc::compileText(
        "#include \"resource.h\"\n#include <afxres.h>\n#if FLAVOUR == 2 && PLAIN\nSTRINGTABLE { IDS_A \"a\" }\n#endif\n",
        (dir / "main.rc").string(), options);
    auto img = ResourceImage::parse(std::move(result.image));
    EXPECT_EQ(img.loadString(300), L"a");
    // One entry is expected for two includes: afxres.h comes from the compiler itself, so there is
    // no file on disk to depend on.
    ASSERT_EQ(result.dependencies.size(), 1u);
    EXPECT_EQ(result.dependencies[0].filename(), "resource.h");
    fs::remove_all(dir);
}

// ---- dialogs ----------------------------------------------------------------------

struct ControlCase {
    // One control statement, placed alone between BEGIN and END of a dialog.
    const char* statement;
    std::wstring className;
    DWORD style;
    DWORD exStyle;
    DWORD id;
};

// Each short statement stands for a window class plus default style bits. The script's style is
// combined with these defaults, and the full value is compared, so a stray or missing bit fails.
TEST(RcDialogs, ControlFormsImplyClassAndStyle) {
    // Bits the compiler adds to a control without being asked; NOT WS_VISIBLE can take the second
    // one away.
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    // CONTROL adds just the child and visible bits, so BS_AUTORADIOBUTTON there has no WS_TABSTOP,
    // unlike the AUTORADIOBUTTON statement. A quoted "Button" and the bare word BUTTON give the
    // same class. IDC_STATIC is -1 and fills all 32 bits of the id. NOT works on the defaults as
    // well: EDITTEXT starts with WS_BORDER and loses it, and LTEXT without WS_VISIBLE and WS_GROUP
    // keeps WS_CHILD and SS_NOTIFY.
    const ControlCase cases[] = {
        {"LTEXT \"t\", 10, 1, 2, 3, 4", L"STATIC", kChild | SS_LEFT | WS_GROUP, 0, 10},
        {"RTEXT \"t\", 10, 1, 2, 3, 4", L"STATIC", kChild | SS_RIGHT | WS_GROUP, 0, 10},
        {"CTEXT \"t\", 10, 1, 2, 3, 4", L"STATIC", kChild | SS_CENTER | WS_GROUP, 0, 10},
        {"PUSHBUTTON \"t\", 10, 1, 2, 3, 4", L"BUTTON", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 10},
        {"DEFPUSHBUTTON \"OK\", IDOK, 1, 2, 3, 4", L"BUTTON", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 1},
        {"EDITTEXT 10, 1, 2, 3, 4", L"EDIT", kChild | ES_LEFT | WS_BORDER | WS_TABSTOP, 0, 10},
        {"COMBOBOX 10, 1, 2, 3, 4, CBS_DROPDOWNLIST | WS_VSCROLL", L"COMBOBOX",
         kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 10},
        {"LISTBOX 10, 1, 2, 3, 4", L"LISTBOX", kChild | LBS_NOTIFY | WS_BORDER, 0, 10},
        {"GROUPBOX \"g\", IDC_STATIC, 1, 2, 3, 4", L"BUTTON", kChild | BS_GROUPBOX, 0, 0xFFFFFFFF},
        {"CHECKBOX \"c\", 10, 1, 2, 3, 4", L"BUTTON", kChild | BS_CHECKBOX | WS_TABSTOP, 0, 10},
        {"AUTOCHECKBOX \"c\", 10, 1, 2, 3, 4", L"BUTTON", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10},
        {"RADIOBUTTON \"r\", 10, 1, 2, 3, 4", L"BUTTON", kChild | BS_RADIOBUTTON | WS_TABSTOP, 0, 10},
        {"AUTORADIOBUTTON \"r\", 10, 1, 2, 3, 4", L"BUTTON", kChild | BS_AUTORADIOBUTTON | WS_TABSTOP, 0, 10},
        {"ICON \"APPICON\", 10, 1, 2", L"STATIC", kChild | SS_ICON, 0, 10},
        {"SCROLLBAR 10, 1, 2, 3, 4, SBS_VERT", L"SCROLLBAR", kChild | SBS_VERT, 0, 10},
        // NOT removes default bits; the extended style follows the style.
        {"EDITTEXT 10, 1, 2, 3, 4, ES_AUTOHSCROLL | NOT WS_BORDER, WS_EX_CLIENTEDGE", L"EDIT",
         kChild | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 10},
        {"LTEXT \"t\", 10, 1, 2, 3, 4, NOT WS_VISIBLE | NOT WS_GROUP | SS_NOTIFY", L"STATIC",
         WS_CHILD | SS_NOTIFY, 0, 10},
        {"CONTROL \"\", 11, \"SysListView32\", LVS_REPORT | LVS_SINGLESEL | WS_BORDER, 1, 2, 3, 4, "
         "WS_EX_CLIENTEDGE",
         L"SysListView32", kChild | LVS_REPORT | LVS_SINGLESEL | WS_BORDER, WS_EX_CLIENTEDGE, 11},
        {"CONTROL \"x\", 12, BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, 1, 2, 3, 4", L"BUTTON",
         kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 12},
        {"CONTROL \"x\", 15, \"Button\", BS_AUTORADIOBUTTON, 1, 2, 3, 4", L"BUTTON", kChild | BS_AUTORADIOBUTTON, 0,
         15},
        {"CONTROL \"\", 13, \"msctls_updown32\", UDS_ARROWKEYS | UDS_SETBUDDYINT, 1, 2, 3, 4", L"msctls_updown32",
         kChild | UDS_ARROWKEYS | UDS_SETBUDDYINT, 0, 13},
        {"CONTROL \"\", 14, \"SysTabControl32\", TCS_MULTILINE | NOT WS_VISIBLE, 1, 2, 3, 4", L"SysTabControl32",
         WS_CHILD | TCS_MULTILINE, 0, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // DIALOGEX, not DIALOG, because its controls carry 32-bit ids, which the IDC_STATIC case
        // relies on.
        auto d = dialogOf(std::string("1 DIALOGEX 0, 0, 100, 50\nBEGIN\n  ") + c.statement + "\nEND\n");
        // The checks below index the first control, so the test must stop here if the statement
        // produced none.
        ASSERT_EQ(d.controls.size(), 1u);
        const auto& ctl = d.controls[0];
        EXPECT_EQ(ctl.className, c.className);
        EXPECT_EQ(ctl.style, c.style);
        EXPECT_EQ(ctl.exStyle, c.exStyle);
        EXPECT_EQ(ctl.id, c.id);
    }
}

// Sets every header field to a value unlike its default, so that a field which is lost or read
// from the wrong place shows up. The defined names also show that symbols work as dialog id and as
// menu id.
TEST(RcDialogs, HeaderStatementsAndGeometry) {
    auto d = dialogOf(R"(
#define IDD_MAIN 7
#define IDR_MENU 9
IDD_MAIN DIALOGEX 5, 6, 200, 120, 77
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP
EXSTYLE WS_EX_CONTEXTHELP
CAPTION "Settings"
FONT 8, "MS Shell Dlg", 700, 1, 0xEE
MENU IDR_MENU
CLASS "MyDialogClass"
BEGIN
  ICON 5, IDC_STATIC, 10, 20
  LTEXT "Name:", 100, -3, 7, 40, 8
END
)",
                      7);
    EXPECT_TRUE(d.extended);
    // WS_CAPTION is not in the STYLE line: the CAPTION statement adds it.
    EXPECT_EQ(d.style, DWORD(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION));
    EXPECT_EQ(d.exStyle, DWORD(WS_EX_CONTEXTHELP));
    // The fifth number after DIALOGEX, behind the four of the rectangle.
    EXPECT_EQ(d.helpId, 77u);
    EXPECT_EQ(std::tuple(d.x, d.y, d.cx, d.cy), std::tuple(short(5), short(6), short(200), short(120)));
    EXPECT_EQ(d.caption, L"Settings");
    EXPECT_EQ(d.fontSize, 8);
    EXPECT_EQ(d.fontFace, L"MS Shell Dlg");
    // The three values after the face name are weight, italic flag and character set, in that
    // order.
    EXPECT_EQ(d.fontWeight, 700);
    EXPECT_TRUE(d.italic);
    EXPECT_EQ(d.charset, 0xEE);
    ASSERT_TRUE(d.menu.has_value());
    // IDR_MENU is defined as 9, so the menu is stored as a number and not as the name.
    EXPECT_EQ(*d.menu, ResId(WORD{9}));
    EXPECT_EQ(d.className, L"MyDialogClass");
    ASSERT_EQ(d.controls.size(), 2u);
    EXPECT_EQ(d.controls[0].textOrdinal, std::optional<WORD>(5));  // icon named by number
    // The ICON statement gives a position but no size, which is stored as zero.
    EXPECT_EQ(std::tuple(d.controls[0].cx, d.controls[0].cy), std::tuple(short(0), short(0)));
    EXPECT_EQ(d.controls[1].text, L"Name:");
    // Coordinates are signed 16-bit values, so a minus sign in the script must survive the round
    // trip.
    EXPECT_EQ(d.controls[1].x, -3);
}

TEST(RcDialogs, DefaultsOfPlainDialogs) {
    // No STYLE: a bordered pop-up with a system menu; 16-bit control ids.
    auto d = dialogOf("1 DIALOG 0, 0, 10, 10\nFONT 9, \"Tahoma\"\nBEGIN\n LTEXT \"x\", IDC_STATIC, 0, 0, 1, 1\nEND\n");
    EXPECT_FALSE(d.extended);
    // DS_SETFONT comes from the FONT statement. Without that bit a reader would not look for the
    // font fields in the template.
    EXPECT_EQ(d.style, DWORD(WS_POPUP | WS_BORDER | WS_SYSMENU | DS_SETFONT));
    // IDC_STATIC is -1, cut here to 16 bits; the same symbol in a DIALOGEX gives 0xFFFFFFFF.
    EXPECT_EQ(d.controls.at(0).id, 0xFFFFu);
    EXPECT_FALSE(d.menu.has_value());
}

// ---- menus and accelerators ---------------------------------------------------------

TEST(RcMenus, PopupsItemsAndFlags) {
    // The raw literal leaves \t for the resource compiler to turn into a tab. Item 101 has no
    // comma before CHECKED, so the comma between id and first flag may be left out.
    auto img = compile(R"(
IDR_MAIN MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Open\tCtrl+O", 100, GRAYED
    MENUITEM SEPARATOR
    POPUP "Recent", CHECKED
    BEGIN
      MENUITEM "One", 101 CHECKED, INACTIVE
    END
  END
  MENUITEM "&Help", 102, HELP
END
)");
    // Type 4 is RT_MENU. IDR_MAIN has no define, so it becomes a name instead of a number, and the
    // lower-case lookup shows that names match without regard to case.
    const auto* e = img.find(ResId(WORD{4}), ResId::named(L"idr_main"));
    ASSERT_NE(e, nullptr);
    auto m = MenuTemplate::parse(e->data);
    ASSERT_EQ(m.items.size(), 2u);
    const auto& file = m.items[0];
    EXPECT_EQ(file.text, L"&File");
    // Flags are compared whole, so an end marker left over from the binary form would fail here,
    // as it would for the last items below.
    EXPECT_EQ(file.flags, MF_POPUP);
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].text, L"&Open\tCtrl+O");
    EXPECT_EQ(file.children[0].id, 100u);
    EXPECT_EQ(file.children[0].flags, MF_GRAYED);
    EXPECT_EQ(file.children[1].flags, MF_SEPARATOR);
    EXPECT_EQ(file.children[2].flags, MF_POPUP | MF_CHECKED);
    ASSERT_EQ(file.children[2].children.size(), 1u);
    // INACTIVE maps to MF_DISABLED and joins CHECKED, while GRAYED above gives MF_GRAYED alone.
    EXPECT_EQ(file.children[2].children[0].flags, MF_CHECKED | MF_DISABLED);
    EXPECT_EQ(m.items[1].flags, MF_HELP);
    EXPECT_EQ(m.items[1].id, 102u);
}

// Checks the raw bytes, since the order of the fields is what a reader of the table depends on.
TEST(RcAccelerators, EntriesAsWindowsStoresThem) {
    auto img = compile(R"(
1 ACCELERATORS
BEGIN
  "^C", 200
  VK_F5, 201, VIRTKEY, CONTROL, SHIFT
  "a", 202, VIRTKEY, ALT, NOINVERT
END
)");
    const auto* e = img.find(ResId(WORD{9}), ResId(WORD{1}));
    ASSERT_NE(e, nullptr);
    // Three entries of four 16-bit words each, 3 * 8 = 24 bytes. The words are flags, key, command
    // id and padding, so entry n starts at word 4 * n.
    ASSERT_EQ(e->data.size(), 24u);
    // Reads word i with the low byte first, whatever the byte order of the host.
    auto w = [&](std::size_t i) {
        return std::to_integer<unsigned>(e->data[2 * i]) | std::to_integer<unsigned>(e->data[2 * i + 1]) << 8;
    };
    EXPECT_EQ(w(0), 0u);     // plain ASCII
    // A caret form stores the control character: 'C' is 67, and 67 - 64 = 3.
    EXPECT_EQ(w(1), 3u);     // ^C
    EXPECT_EQ(w(2), 200u);
    // Word 4 opens the second entry. The last-entry bit must be absent here, or a reader would
    // stop before the third.
    EXPECT_EQ(w(4), unsigned(FVIRTKEY | FCONTROL | FSHIFT));
    EXPECT_EQ(w(5), unsigned(VK_F5));
    EXPECT_EQ(w(8), unsigned(FVIRTKEY | FALT | FNOINVERT | 0x80));  // last entry marked
    EXPECT_EQ(w(9), unsigned('A'));                                // virtual keys are upper case
}

// ---- file resources -------------------------------------------------------------------

class RcFiles : public ::testing::Test {
protected:
    // The directory is named Res so that scripts can refer to it in another case. Process id and
    // test name keep parallel tests apart.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kvo_rc_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "Res");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // rel is taken from the test directory, and its parent must exist already. Binary mode keeps
    // the bytes as given.
    void write(const fs::path& rel, const std::string& bytes) {
        std::ofstream(dir_ / rel, std::ios::binary) << bytes;
    }
    // module.rc is not written to disk. Its path is passed so that relative file names in the
    // script are looked up from the test directory.
    ResourceImage compileHere(const std::string& script) {
        auto r = kvo::rc::compileText(script, (dir_ / "module.rc").string());
        return ResourceImage::parse(std::move(r.image));
    }
    // Copies by length, so zero bytes inside the data do not cut the result short.
    static std::string bytesOf(std::span<const std::byte> s) {
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
    }
    fs::path dir_;
};

TEST_F(RcFiles, IconBitmapTypelibAndRegistry) {
    // The length is given because the literal begins with a zero byte. The six bytes are the icon
    // header: reserved 0, type 1, one image. A 16-byte directory entry and the image data follow.
    std::string ico("\0\0\1\0\1\0", 6);
    ico += std::string(16, '\x11') + "IMAGE";
    write("Res/App.ico", ico);
    // "BM" and 12 zero bytes make up the 14-byte file header; the 40 bytes after it are what the
    // resource must keep.
    std::string bmp = "BM" + std::string(12, '\0') + std::string(40, '\x22');
    write("Res/logo.bmp", bmp);
    write("Module.tlb", "TLBDATA");
    write("Res/Module.rgs", "HKCR { NoRemove CLSID }");
    // Backslashes and a different case than on disk, as scripts written on
    // Windows name them.
    auto img = compileHere(R"(
#define IDI_APP 128
#define IDB_LOGO 129
#define IDR_MODULE 101
IDI_APP ICON "res\\app.ICO"
IDB_LOGO BITMAP DISCARDABLE "Res/logo.bmp"
1 TYPELIB "Module.tlb"
IDR_MODULE REGISTRY "Res\\Module.rgs"
NAMEDDATA RCDATA BEGIN 0x0403, 6L, "ab", L"c" END
)");
    const auto* icon = img.find(RT_GROUP_ICON, ResId(WORD{128}));
    ASSERT_NE(icon, nullptr);
    // The .ico file is stored whole under the group type, header included, and not split into an
    // entry per image as Windows tools do.
    EXPECT_EQ(bytesOf(icon->data), ico);
    const auto* bitmap = img.find(RT_BITMAP, ResId(WORD{129}));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bytesOf(bitmap->data), bmp.substr(14));  // without the file header
    // TYPELIB has no predefined number, so the type is identified by name. REGISTRY below is the
    // same, and its lower-case lookup shows that type names ignore case as well.
    const auto* tlb = img.find(ResId(L"TYPELIB"), ResId(WORD{1}));
    ASSERT_NE(tlb, nullptr);
    EXPECT_EQ(bytesOf(tlb->data), "TLBDATA");
    const auto* rgs = img.find(ResId(L"registry"), ResId(WORD{101}));
    ASSERT_NE(rgs, nullptr);
    EXPECT_EQ(bytesOf(rgs->data), "HKCR { NoRemove CLSID }");
    const auto* data = img.find(RT_RCDATA, ResId(L"NamedData"));
    ASSERT_NE(data, nullptr);
    // 0x0403 is a 16-bit word, low byte first: 03 04. 6L takes four bytes, "ab" two without a
    // terminator, and L"c" one 16-bit unit. That makes 2 + 4 + 2 + 2 = 10 bytes, with no padding
    // between the items.
    EXPECT_EQ(bytesOf(data->data), std::string("\x03\x04\x06\0\0\0abc\0", 10));
}

TEST_F(RcFiles, BadFilesAreErrors) {
    write("bad.ico", "not an icon");
    // Longer than a file header, so the missing "BM" signature is what gets reported and not the
    // length.
    write("bad.bmp", "not a bitmap, long enough to pass size");
    const std::pair<const char*, const char*> cases[] = {
        {"1 ICON \"bad.ico\"", "not an icon file"},
        {"1 BITMAP \"bad.bmp\"", "not a BMP file"},
        {"1 TYPELIB \"missing.tlb\"", "cannot find resource file 'missing.tlb'"},
        {"\n#include \"nothere.h\"", "cannot open include file 'nothere.h'"},
    };
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        try {
            compileHere(script);
            // Reached only when no exception came, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "compiled";
        } catch (const CompileError& e) {
            EXPECT_NE(e.message().find(message), std::string::npos) << e.what();
        }
    }
}

// ---- skipped and unsupported statements ---------------------------------------------------

TEST(RcStatements, VersionInfoIsSkippedWithAWarning) {
    // The skipped statements contain nested BEGIN and END pairs. The compiler has to match them to
    // find where each statement ends, or the string table after them would be lost.
    auto r = kvo::rc::compileText(R"(
VS_VERSION_INFO VERSIONINFO
 FILEVERSION 1,0,0,1
BEGIN
  BLOCK "StringFileInfo" BEGIN VALUE "CompanyName", "x" END
END
1 DESIGNINFO BEGIN IDD_X, DIALOG BEGIN LEFTMARGIN, 7 END END
STRINGTABLE { 5 "after" }
)",
                                  "v.rc");
    // DESIGNINFO is dropped without a warning, and its undefined IDD_X is not an error, so just
    // the VERSIONINFO message remains.
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "v.rc:2: warning: VERSIONINFO is not compiled (skipped)");
    auto img = ResourceImage::parse(std::move(r.image));
    EXPECT_EQ(img.loadString(5), L"after");
    // The one entry is the block that holds string 5; the skipped statements leave no empty
    // entries behind.
    EXPECT_EQ(img.entries().size(), 1u);
}

// ---- errors -------------------------------------------------------------------------------

struct ErrorCase {
    const char* script;
    // Counted from 1, in the script as written.
    int line;
    // A part of the expected message; the rest of its wording is left free.
    const char* message;
};

TEST(RcErrors, MessagesCarryFileAndLine) {
    // The line is where the cause lies, which is not always where parsing stopped. An open #if and
    // a dialog without END are reported at their first line, while a duplicate id is reported at
    // the second definition. The range cases sit beyond the limits: string ids end at 65535, and
    // 0x1FFFFFFFF needs 33 bits.
    const ErrorCase cases[] = {
        {"STRINGTABLE\nBEGIN\n 1 \"open\nEND", 3, "unterminated string"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n EDITTEXT IDC_NOPE, 0,0,1,1\nEND", 3, "undefined symbol 'IDC_NOPE'"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND", 4, "duplicate string id 1"},
        {"#if 1\nSTRINGTABLE { 1 \"a\" }", 1, "#if without #endif"},
        {"\n\n#else", 3, "#else without #if"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n SPINNER 1,0,0,1,1\nEND", 3, "unknown control statement 'SPINNER'"},
        {"#define F(x) x\nSTRINGTABLE { F(1) \"a\" }", 2, "function-like macro 'F'"},
        {"\n#error stop here", 2, "#error stop here"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"a\" 1, 0,0,1,1\nEND", 3, "expected ','"},
        {"STRINGTABLE { 70000 \"a\" }", 1, "string id out of range: 70000"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n", 1, "dialog without END"},
        {"STRINGTABLE { 1 \"a\" }\n\n1 MENU BEGIN POPUP \"x\" BEGIN MENUITEM \"y\", 1/0 END END", 3, "division by zero"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n CONTROL \"\", 1, WIDGET, 0, 0,0,1,1\nEND", 3, "unknown control class 'WIDGET'"},
        {"\n1 ICON BEGIN 1 END", 2, "needs a file name"},
        {"STRINGTABLE { 1 \"a\" }\n@", 2, "unexpected character '@'"},
        {"2 RCDATA { 0x1FFFFFFFF }", 1, "number too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            kvo::rc::compileText(c.script, "bad.rc");
            ADD_FAILURE() << "compiled";
        } catch (const CompileError& e) {
            EXPECT_EQ(e.file(), "bad.rc");
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
            // Checks that what() begins with file and line, so a caller can print it unchanged and
            // get a usable position.
            EXPECT_EQ(std::string(e.what()).rfind("bad.rc:" + std::to_string(c.line) + ": ", 0), 0u);
        }
    }
}

// With file access off, a script must not reach the disk by either route: an #include or a
// resource statement that names a file.
TEST(RcErrors, FileAccessCanBeDisabled) {
    kvo::rc::Options options;
    options.allowFileAccess = false;
    for (const char* script : {"#include \"/etc/hostname\"", "1 TYPELIB \"/etc/hostname\""}) {
        SCOPED_TRACE(script);
        // The absolute path leaves the include directories and the script's own directory out of
        // the matter.
        EXPECT_THROW(kvo::rc::compileText(script, "x.rc", options), CompileError);
    }
    // Framework headers are built in and need no file.
    EXPECT_NO_THROW(kvo::rc::compileText("#include \"afxres.h\"\n#include <windows.h>", "x.rc", options));
}

}  // namespace
