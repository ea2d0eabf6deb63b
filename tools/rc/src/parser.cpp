// Resource statements: the token stream of the preprocessor becomes entries
// of a resource image.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <fstream>
#include <optional>
#include <sstream>

#include "kvo/win/codepage.h"
#include "kvo/win/resource.h"
#include "kvo/win/styles.h"
#include "preprocessor.h"

namespace kvo::rc {

namespace fs = std::filesystem;
using kvo::res::DialogControl;
using kvo::res::DialogTemplate;
using kvo::res::MenuItem;
using kvo::res::MenuTemplate;
using kvo::res::ResId;
using kvo::res::ResourceError;

namespace {

// Upper limit of 64 MiB (67,108,864 bytes) on a file named by a resource statement.
// readResourceFile compares the size with it before it allocates the buffer.
constexpr std::uintmax_t kMaxResourceFile = 64u << 20;
constexpr WORD kDefaultLanguage = 0x0409;  // English (US), as without a LANGUAGE statement on Windows

// Changes ASCII letters only and ignores the locale, so a keyword compares the same way on every
// machine.
std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Copies char by char without decoding, so only ASCII text is sure to keep its meaning. It suits
// keywords and identifiers; string tokens already carry wide text.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One row of the table of short control statements. Keywords must be written in upper case,
// because isKw folds the script's token and not the table entry.
struct ControlForm {
    const char* keyword;
    const wchar_t* className;
    DWORD defaultStyle;
    // False for forms such as EDITTEXT, whose argument list starts with the id instead of a text.
    bool hasText;
    bool sizeOptional;  // ICON: width and height may be left out
};

// Short control forms with their implied class and default style; every
// control also gets WS_CHILD | WS_VISIBLE.
const ControlForm kForms[] = {
    {"LTEXT", L"STATIC", SS_LEFT | WS_GROUP, true, false},
    {"RTEXT", L"STATIC", SS_RIGHT | WS_GROUP, true, false},
    {"CTEXT", L"STATIC", SS_CENTER | WS_GROUP, true, false},
    {"ICON", L"STATIC", SS_ICON, true, true},
    {"PUSHBUTTON", L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true, false},
    {"DEFPUSHBUTTON", L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true, false},
    {"PUSHBOX", L"BUTTON", BS_PUSHBOX | WS_TABSTOP, true, false},
    {"CHECKBOX", L"BUTTON", BS_CHECKBOX | WS_TABSTOP, true, false},
    {"AUTOCHECKBOX", L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true, false},
    {"STATE3", L"BUTTON", BS_3STATE | WS_TABSTOP, true, false},
    {"AUTO3STATE", L"BUTTON", BS_AUTO3STATE | WS_TABSTOP, true, false},
    {"RADIOBUTTON", L"BUTTON", BS_RADIOBUTTON | WS_TABSTOP, true, false},
    {"AUTORADIOBUTTON", L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, true, false},
    {"GROUPBOX", L"BUTTON", BS_GROUPBOX, true, false},
    {"EDITTEXT", L"EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false, false},
    {"COMBOBOX", L"COMBOBOX", CBS_SIMPLE | WS_TABSTOP, false, false},
    {"LISTBOX", L"LISTBOX", LBS_NOTIFY | WS_BORDER, false, false},
    {"SCROLLBAR", L"SCROLLBAR", SBS_HORZ, false, false},
};

// Predefined classes by keyword and by their template ordinals.
const std::pair<const char*, WORD> kClasses[] = {{"BUTTON", 0x80}, {"EDIT", 0x81},      {"STATIC", 0x82},
                                                 {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};

// These words are accepted in front of a resource's contents and dropped; nothing of them reaches
// the image. Entries must be upper case, since lookups go through upper().
const std::set<std::string> kMemoryOptions{"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                           "PURE",    "IMPURE",     "SHARED", "NONSHARED"};

// Recursive-descent parser over the finished token list, with a single cursor, pos_. Each parsing
// method starts at the current token, consumes what belongs to its construct and leaves the cursor
// on the token after it. Errors leave through fail(), so no method has to hand back a failure
// code.
class Parser {
public:
    // The tokens must be complete by now: end_ takes its place from the last one, so that an "end
    // of file" error points at the end of the script instead of nowhere.
    Parser(Preprocessor& pp, const Options& options, Result& result)
        : pp_(pp), toks_(pp.tokens()), options_(options), result_(result) {
        if (!toks_.empty()) {
            end_.file = toks_.back().file;
            end_.line = toks_.back().line;
        }
    }

    // Statements add to builder_ as they are read, and the image is built once, after the last of
    // them.
    void run() {
        while (peek().kind != Tok::End) statement();
        result_.image = builder_.build();
    }

private:
    // ---- token helpers ----
    const Token& peek(std::size_t ahead = 0) const {
        // Returns a reference into toks_, or to end_ past the last token. Callers hold on to such
        // references while they move the cursor, to report errors at an earlier token, so the
        // vector must not be changed during parsing.
        return pos_ + ahead < toks_.size() ? toks_[pos_ + ahead] : end_;
    }
    const Token& next() {
        const Token& t = peek();
        // The cursor stops at the end of the list, so further calls keep returning end_. Loops
        // that consume tokens therefore have to test for Tok::End themselves or they would not
        // finish.
        if (pos_ < toks_.size()) ++pos_;
        return t;
    }
    // Case-insensitive match for ASCII: "Begin" matches "BEGIN". kw has to be in upper case. A
    // quoted string with the same letters does not match, since the token must be an identifier.
    static bool isKw(const Token& t, const char* kw) {
        if (t.kind != Tok::Ident || t.text.size() != std::strlen(kw)) return false;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            char c = t.text[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != kw[i]) return false;
        }
        return true;
    }
    static bool isPunct(const Token& t, const char* p) { return t.kind == Tok::Punct && t.text == p; }
    // Does not return, and callers depend on that: several value-returning methods end in fail()
    // with no return statement after it.
    [[noreturn]] void fail(const Token& t, const std::string& msg) const { pp_.fail(t.file, t.line, msg); }
    static std::string describe(const Token& t) {
        switch (t.kind) {
        case Tok::End: return "end of file";
        case Tok::String: return "a string";
        default: return "'" + t.text + "'";
        }
    }
    void expectComma() {
        if (!isPunct(peek(), ",")) fail(peek(), "expected ',' but found " + describe(peek()));
        next();
    }
    bool acceptComma() {
        if (!isPunct(peek(), ",")) return false;
        next();
        return true;
    }
    // BEGIN and '{' are interchangeable, as are END and '}', and the two spellings need not be
    // paired within one block.
    bool atBegin() const { return isKw(peek(), "BEGIN") || isPunct(peek(), "{"); }
    bool atEnd() const { return isKw(peek(), "END") || isPunct(peek(), "}"); }
    void expectBegin() {
        if (!atBegin()) fail(peek(), "expected BEGIN or '{' but found " + describe(peek()));
        next();
    }
    // Records the message and lets parsing go on, unlike fail().
    void warn(const Token& t, const std::string& msg) {
        result_.warnings.push_back(pp_.fileName(t.file) + ":" + std::to_string(t.line) + ": warning: " + msg);
    }

    // Evaluates a constant expression at the cursor and moves pos_ past it. minPrec is the weakest
    // operator precedence the expression may contain, which lets style() stop before a '|'.
    // sawLong tells inlineData whether to write 16 or 32 bits. The callback brings ExprParser's
    // errors back to fail() with the parser passed as ctx.
    std::int64_t number(int minPrec = 1, bool* sawLong = nullptr) {
        ExprParser p(toks_, pos_, end_, const_cast<Parser*>(this),
                     [](void* ctx, const Token& at, const std::string& msg) { static_cast<Parser*>(ctx)->fail(at, msg); });
        return p.parse(minPrec, sawLong);
    }
    // Both bounds are inclusive. The first token is noted before the expression is evaluated, so
    // the error points at its start and not at whatever follows it.
    std::int64_t ranged(std::int64_t lo, std::int64_t hi, const char* what) {
        const Token& at = peek();
        std::int64_t v = number();
        if (v < lo || v > hi) fail(at, std::string(what) + " out of range: " + std::to_string(v));
        return v;
    }
    // The range check makes the narrowing cast exact: -32768 to 32767 is what a short holds.
    short coord() { return static_cast<short>(ranged(-32768, 32767, "coordinate")); }
    WORD word(const char* what) { return static_cast<WORD>(ranged(0, 0xFFFF, what)); }

    // A style list: terms joined by '|', each optionally NOT (removes bits).
    DWORD style(DWORD base) {
        // Terms are applied from left to right on top of base. With base WS_CHILD | WS_VISIBLE
        // (0x50000000), "NOT WS_VISIBLE | WS_BORDER" gives 0x40000000 and then 0x40800000.
        DWORD v = base;
        for (;;) {
            bool negate = false;
            if (isKw(peek(), "NOT")) {
                next();
                negate = true;
            }
            // Precedence 4 keeps the expression parser from swallowing the '|', so the loop sees
            // each term by itself and a NOT applies to one term instead of the rest of the list.
            auto bits = static_cast<DWORD>(static_cast<std::uint32_t>(number(4)));
            v = negate ? (v & ~bits) : (v | bits);
            if (!isPunct(peek(), "|")) return v;
            next();
        }
    }

    std::wstring string() {
        if (peek().kind != Tok::String) fail(peek(), "expected a string but found " + describe(peek()));
        std::wstring s = next().str;
        while (peek().kind == Tok::String) s += next().str;  // adjacent strings join
        return s;
    }

    // Identifiers are left out on purpose of the callers: a word that is still an identifier at
    // this point is taken as a name, not as a value.
    bool isNumberStart(const Token& t) const {
        return t.kind == Tok::Number || isPunct(t, "(") || isPunct(t, "-") || isPunct(t, "~") || isPunct(t, "+");
    }

    // Three spellings are accepted: a numeric expression from 0 to 0xFFFF becomes an ordinal,
    // while a bare identifier or a non-empty string becomes a name. A symbol the script did not
    // define is thus read as a resource name and not reported.
    ResId nameOrOrdinal(const char* what) {
        const Token& t = peek();
        if (isNumberStart(t)) return ResId(word(what));
        if (t.kind == Tok::Ident) return ResId::named(widen(next().text));
        if (t.kind == Tok::String) {
            std::wstring s = string();
            if (s.empty()) fail(t, std::string("empty ") + what);
            return ResId::named(s);
        }
        fail(t, std::string("expected ") + what + " but found " + describe(t));
    }

    void skipMemoryOptions() {
        while (peek().kind == Tok::Ident && kMemoryOptions.count(upper(peek().text))) next();
    }

    // Skips an optional prelude and one balanced BEGIN ... END block.
    void skipBlock() {
        // Steps over whatever stands between the keyword and the block, such as the fixed fields
        // of VERSIONINFO. Reaching the end of the tokens is an error, which also ends the loop.
        while (!atBegin()) {
            if (peek().kind == Tok::End) fail(peek(), "expected BEGIN");
            next();
        }
        // The cursor is on the opening token here, so the first pass raises depth to 1. Inner
        // blocks raise it further, and the loop ends just after the END that brings it back to 0.
        int depth = 0;
        do {
            const Token& t = next();
            if (t.kind == Tok::End) fail(t, "missing END");
            if (isKw(t, "BEGIN") || isPunct(t, "{")) ++depth;
            else if (isKw(t, "END") || isPunct(t, "}")) --depth;
        } while (depth > 0);
    }

    // Packs the pair into a Windows language id: the primary language in the low 10 bits, the
    // sub-language in the 6 bits above. "9, 1" gives 1 << 10 | 9 = 0x409. The limits 0x3FF and
    // 0x3F keep the two parts from overlapping.
    WORD language() {
        WORD primary = word("language");
        expectComma();
        WORD sub = word("sub-language");
        if (primary > 0x3FF || sub > 0x3F) fail(peek(), "language out of range");
        return static_cast<WORD>(sub << 10 | primary);
    }

    // Hands a finished resource to the builder and turns its ResourceError into a script error at
    // the given token, so that the message carries a file and line.
    void add(const Token& at, ResId type, ResId name, WORD lang, std::vector<std::byte> data) {
        try {
            builder_.add(std::move(type), std::move(name), lang, std::move(data));
        } catch (const ResourceError& e) {
            fail(at, e.what());
        }
    }

    // ---- statements ----
    void statement() {
        // Statements without a resource name are tested first, because anything else is read as
        // "name type ...".
        const Token& t = peek();
        if (isKw(t, "LANGUAGE")) {
            next();
            // Stays in force for the statements that follow, until the next LANGUAGE at this
            // level. A LANGUAGE clause inside a dialog, menu, string or accelerator table changes
            // a local copy instead.
            language_ = language();
            return;
        }
        if (isKw(t, "STRINGTABLE")) {
            next();
            stringTable(t);
            return;
        }
        // The value is parsed to move past it, then dropped.
        if (isKw(t, "VERSION") || isKw(t, "CHARACTERISTICS")) {
            next();
            number();
            return;
        }
        // The name token marks the place for errors that concern the resource as a whole.
        const Token& at = t;
        ResId name = nameOrOrdinal("resource name");
        const Token& type = peek();
        if (type.kind == Tok::End) fail(type, "resource " + name.toString() + " has no type");
        if (type.kind == Tok::Ident) {
            std::string kw = upper(type.text);
            next();
            if (kw == "DIALOG" || kw == "DIALOGEX") return dialog(at, name, kw == "DIALOGEX");
            if (kw == "MENU") return menu(at, name);
            if (kw == "MENUEX") fail(type, "MENUEX is not supported; use MENU");
            if (kw == "ACCELERATORS") return accelerators(at, name);
            if (kw == "VERSIONINFO") {
                warn(type, "VERSIONINFO is not compiled (skipped)");
                return skipBlock();
            }
            // Either a single string or a block may follow. Both are dropped, without the warning
            // that VERSIONINFO gets.
            if (kw == "TEXTINCLUDE" || kw == "DESIGNINFO" || kw == "DLGINCLUDE") {
                skipMemoryOptions();
                if (peek().kind == Tok::String) {
                    string();
                    return;
                }
                return skipBlock();
            }
            // The ordinals from here on are the predefined Windows resource types. Icons and
            // cursors go in under the group types, RT_GROUP_ICON (14) and RT_GROUP_CURSOR (12),
            // with the whole file as data.
            if (kw == "ICON") return userResource(at, ResId(14), name, FileKind::Icon);
            if (kw == "CURSOR") return userResource(at, ResId(12), name, FileKind::Cursor);
            if (kw == "BITMAP") return userResource(at, ResId(2), name, FileKind::Bitmap);
            if (kw == "FONT") return userResource(at, ResId(8), name, FileKind::Raw);
            if (kw == "RCDATA") return userResource(at, ResId(10), name, FileKind::Raw);
            if (kw == "MESSAGETABLE") return userResource(at, ResId(11), name, FileKind::Raw);
            if (kw == "HTML") return userResource(at, ResId(23), name, FileKind::Raw);
            // Any other word is a user-defined type named by itself: in '1 WAVE "a.wav"' the type
            // is the name WAVE. The token's own text is passed on, not the upper-case copy used
            // for the comparisons.
            return userResource(at, ResId::named(widen(type.text)), name, FileKind::Raw);
        }
        if (isNumberStart(type)) {
            // A numeric type takes its data as it stands, without the header checks of the keyword
            // forms. Type 6 is RT_STRING, whose entries have to go through addString() instead.
            WORD typeId = word("resource type");
            if (typeId == 6) fail(type, "string tables are written as STRINGTABLE");
            return userResource(at, ResId(typeId), name, FileKind::Raw);
        }
        if (type.kind == Tok::String) {
            std::wstring s = string();
            return userResource(at, ResId::named(s), name, FileKind::Raw);
        }
        fail(type, "expected a resource type after " + name.toString() + " but found " + describe(type));
    }

    void stringTable(const Token& at) {
        // Starts from the current language; a LANGUAGE clause below overrides it for this table
        // alone.
        WORD lang = language_;
        for (;;) {
            if (isKw(peek(), "LANGUAGE")) {
                next();
                lang = language();
            } else if (isKw(peek(), "CHARACTERISTICS") || isKw(peek(), "VERSION")) {
                next();
                number();
            } else if (peek().kind == Tok::Ident && kMemoryOptions.count(upper(peek().text))) {
                next();
            } else {
                break;
            }
        }
        expectBegin();
        while (!atEnd()) {
            // Points at the STRINGTABLE keyword, which helps more than the end of the script in
            // finding the open block.
            if (peek().kind == Tok::End) fail(at, "STRINGTABLE without END");
            const Token& idTok = peek();
            auto id = static_cast<UINT>(ranged(0, 0xFFFF, "string id"));
            // The comma between id and text is optional. The text takes in adjacent strings up to
            // the next id.
            acceptComma();
            std::wstring text = string();
            try {
                builder_.addString(id, lang, std::move(text));
            } catch (const ResourceError& e) {
                // Reported at the id of the entry that the builder refused, not at the start of
                // the table.
                fail(idTok, e.what());
            }
        }
        next();
    }

    // ---- dialogs ----
    std::wstring controlClass() {
        // Gives a predefined class one spelling however it was written: "button", BUTTON and 0x80
        // all return L"BUTTON". Other classes are possible only as quoted strings and keep their
        // own spelling.
        const Token& t = peek();
        if (t.kind == Tok::String) {
            std::wstring s = string();
            if (s.empty()) fail(t, "empty control class");
            // Class names are case-insensitive: the predefined ones get one
            // spelling, whichever way the script wrote them.
            std::string narrow;
            for (wchar_t c : s) {
                if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
                // A character outside ASCII becomes '?', which occurs in no predefined name, so
                // such a class cannot match by accident and falls through to the return of s.
                narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
            }
            for (const auto& [kw, ord] : kClasses)
                if (narrow == kw) return widen(kw);
            return s;
        }
        if (t.kind == Tok::Ident) {
            for (const auto& [kw, ord] : kClasses)
                if (isKw(t, kw)) {
                    next();
                    return widen(kw);
                }
            fail(t, "unknown control class '" + t.text + "'");
        }
        WORD ord = word("control class");
        for (const auto& [kw, o] : kClasses)
            if (o == ord) return widen(kw);
        fail(t, "unknown control class ordinal " + std::to_string(ord));
    }

    // A control's text may be a string, or a number that goes to textOrdinal, as in "ICON 101,
    // ...", where it refers to a resource.
    void controlText(DialogControl& c) {
        const Token& t = peek();
        if (t.kind == Tok::String) {
            c.text = string();
        } else if (isNumberStart(t)) {
            c.textOrdinal = word("control text id");
        } else if (t.kind == Tok::Ident) {
            // An icon named by an undefined identifier names it as text.
            c.text = widen(next().text);
        } else {
            fail(t, "expected control text but found " + describe(t));
        }
    }

    DWORD controlId(bool extended) {
        auto v = static_cast<std::uint32_t>(number());
        // Plain DIALOG templates carry 16-bit ids (IDC_STATIC becomes 0xFFFF).
        return extended ? v : (v & 0xFFFF);
    }

    // Reads one control in either of two layouts. CONTROL has text, id, class, style, x, y, width,
    // height; the short forms have an optional text, id, x, y, width, height and an optional
    // style. The extended style and help id at the end are common to both.
    void control(DialogTemplate& d) {
        const Token& kwTok = next();
        DialogControl c;
        constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
        if (isKw(kwTok, "CONTROL")) {
            controlText(c);
            expectComma();
            c.id = controlId(d.extended);
            expectComma();
            c.className = controlClass();
            expectComma();
            // Starting from the child bits lets the script remove them, for example with NOT
            // WS_VISIBLE for a control that is hidden at first.
            c.style = style(kChild);
            expectComma();
            c.x = coord();
            expectComma();
            c.y = coord();
            expectComma();
            c.cx = coord();
            expectComma();
            c.cy = coord();
        } else {
            const ControlForm* form = nullptr;
            for (const auto& f : kForms)
                if (isKw(kwTok, f.keyword)) form = &f;
            if (!form) fail(kwTok, "unknown control statement " + describe(kwTok));
            c.className = form->className;
            if (form->hasText) {
                controlText(c);
                expectComma();
            }
            c.id = controlId(d.extended);
            expectComma();
            c.x = coord();
            expectComma();
            c.y = coord();
            // Set before the optional style list is read, because that list modifies the defaults
            // and does not replace them: "NOT WS_BORDER" on an EDITTEXT drops the border and keeps
            // WS_TABSTOP.
            c.style = kChild | form->defaultStyle;
            bool more = true;
            if (form->sizeOptional) {
                // "ICON 5, 10, 7, 7" ends after the position and leaves cx and cy at their
                // defaults. A comma here commits to both width and height, so an ICON can have a
                // style only if its size is given.
                more = acceptComma();
                if (more) {
                    c.cx = coord();
                    expectComma();
                    c.cy = coord();
                }
            } else {
                expectComma();
                c.cx = coord();
                expectComma();
                c.cy = coord();
            }
            if (more && acceptComma()) c.style = style(c.style);
        }
        // For the short forms a comma here can only follow an explicit style, since the style
        // comes first in the list.
        if (acceptComma()) {
            c.exStyle = style(0);
            if (acceptComma()) {
                if (!d.extended) fail(peek(), "control help ids need DIALOGEX");
                c.helpId = static_cast<DWORD>(number());
            }
        }
        // Creation data of extended templates is not kept.
        if (d.extended && atBegin()) skipBlock();
        d.controls.push_back(std::move(c));
    }

    // Reads the position and size, then clauses in any order, then the controls. The template is
    // encoded only when all of it is known.
    void dialog(const Token& at, const ResId& name, bool extended) {
        skipMemoryOptions();
        DialogTemplate d;
        d.extended = extended;
        d.x = coord();
        expectComma();
        d.y = coord();
        expectComma();
        d.cx = coord();
        expectComma();
        d.cy = coord();
        if (extended && acceptComma()) d.helpId = static_cast<DWORD>(number());
        WORD lang = language_;
        // Optional, so that "STYLE 0" differs from no STYLE at all; only the latter gets the
        // default below. A repeated STYLE replaces the one before.
        std::optional<DWORD> explicitStyle;
        // Separate flags, because an empty CAPTION "" still counts as a caption and turns on the
        // title bar.
        bool hasCaption = false, hasFont = false;
        for (;;) {
            const Token& t = peek();
            if (isKw(t, "STYLE")) {
                next();
                explicitStyle = style(0);
            } else if (isKw(t, "EXSTYLE")) {
                next();
                d.exStyle = style(0);
            } else if (isKw(t, "CAPTION")) {
                next();
                d.caption = string();
                hasCaption = true;
            } else if (isKw(t, "FONT")) {
                next();
                d.fontSize = word("font size");
                expectComma();
                d.fontFace = string();
                hasFont = true;
                // The extended form goes on with weight and italic, which must come together, and
                // then an optional character set, as in 'FONT 8, "MS Shell Dlg", 400, 0, 1'.
                if (acceptComma()) {
                    if (!extended) fail(peek(), "font weight and italic need DIALOGEX");
                    d.fontWeight = word("font weight");
                    expectComma();
                    d.italic = number() != 0;
                    if (acceptComma()) d.charset = static_cast<BYTE>(ranged(0, 255, "character set"));
                }
            } else if (isKw(t, "MENU")) {
                next();
                d.menu = nameOrOrdinal("menu name");
            } else if (isKw(t, "CLASS")) {
                next();
                if (peek().kind == Tok::String) {
                    d.className = string();
                } else {
                    d.className = controlClass();
                }
            } else if (isKw(t, "LANGUAGE")) {
                next();
                lang = language();
            } else if (isKw(t, "CHARACTERISTICS") || isKw(t, "VERSION")) {
                next();
                number();
            } else {
                break;
            }
        }
        // Without STYLE a dialog is a bordered pop-up with a system menu; a
        // caption implies a title bar and a font the font-in-template flag.
        d.style = explicitStyle.value_or(WS_POPUP | WS_BORDER | WS_SYSMENU);
        // Done after the loop, so the order of STYLE, CAPTION and FONT does not matter. The
        // default style 0x80880000 becomes 0x80C80000 with a caption and 0x80C80040 with a font as
        // well.
        if (hasCaption) d.style |= WS_CAPTION;
        if (hasFont) d.style |= DS_SETFONT;
        expectBegin();
        while (!atEnd()) {
            // Without this test control() would take the end of the tokens for an unknown control
            // statement.
            if (peek().kind == Tok::End) fail(at, "dialog without END");
            control(d);
        }
        next();
        std::vector<std::byte> bytes;
        try {
            bytes = d.encode();
        } catch (const ResourceError& e) {
            fail(at, e.what());
        }
        // 5 is RT_DIALOG. lang is the local copy, so a LANGUAGE clause in this dialog does not
        // affect later statements.
        add(at, ResId(5), name, lang, std::move(bytes));
    }

    // ---- menus ----
    bool menuOption(WORD& flags) {
        static const std::pair<const char*, WORD> opts[] = {{"CHECKED", MF_CHECKED},       {"GRAYED", MF_GRAYED},
                                                            {"HELP", MF_HELP},             {"INACTIVE", MF_DISABLED},
                                                            {"MENUBARBREAK", MF_MENUBARBREAK}, {"MENUBREAK", MF_MENUBREAK}};
        // Consumes one option and adds its flag, or returns false with the cursor unmoved, which
        // is how menuOptions() finds the end of the list.
        for (const auto& [kw, f] : opts)
            if (isKw(peek(), kw)) {
                next();
                flags = static_cast<WORD>(flags | f);
                return true;
            }
        return false;
    }

    // Options may be separated by commas, by blanks or both: "GRAYED CHECKED" and ", GRAYED,
    // CHECKED" each give 0x1 | 0x8 = 9. Once a comma is read an option must follow, so a trailing
    // comma is an error.
    void menuOptions(WORD& flags) {
        for (;;) {
            if (acceptComma()) {
                if (!menuOption(flags)) fail(peek(), "unknown menu option " + describe(peek()));
            } else if (!menuOption(flags)) {
                return;
            }
        }
    }

    // Reads one BEGIN ... END level and calls itself for each POPUP. The top level has depth 1,
    // and the limit also bounds the recursion on deeply nested scripts.
    std::vector<MenuItem> menuItems(const Token& at, int depth) {
        if (depth > MenuTemplate::kMaxDepth) fail(at, "menu nested too deeply");
        std::vector<MenuItem> items;
        expectBegin();
        while (!atEnd()) {
            // At the end of the tokens this yields an End token, which matches neither keyword and
            // so reaches the "menu without END" error.
            const Token& t = next();
            MenuItem it;
            if (isKw(t, "MENUITEM")) {
                if (isKw(peek(), "SEPARATOR")) {
                    next();
                    it.flags = MF_SEPARATOR;
                } else {
                    it.text = string();
                    expectComma();
                    it.id = static_cast<UINT>(number());
                    menuOptions(it.flags);
                }
            } else if (isKw(t, "POPUP")) {
                it.text = string();
                menuOptions(it.flags);
                // MF_POPUP marks the item as one with children; it is added here because the
                // script has no option for it.
                it.flags = static_cast<WORD>(it.flags | MF_POPUP);
                it.children = menuItems(t, depth + 1);
            } else {
                fail(t, t.kind == Tok::End ? "menu without END" : "expected MENUITEM or POPUP but found " + describe(t));
            }
            items.push_back(std::move(it));
        }
        next();
        return items;
    }

    void menu(const Token& at, const ResId& name) {
        skipMemoryOptions();
        WORD lang = language_;
        for (;;) {
            if (isKw(peek(), "LANGUAGE")) {
                next();
                lang = language();
            } else if (isKw(peek(), "CHARACTERISTICS") || isKw(peek(), "VERSION")) {
                next();
                number();
            } else {
                break;
            }
        }
        MenuTemplate m;
        // Errors about the outermost block are reported at the menu's name; inner levels use their
        // POPUP token.
        m.items = menuItems(at, 1);
        std::vector<std::byte> bytes;
        try {
            bytes = m.encode();
        } catch (const ResourceError& e) {
            fail(at, e.what());
        }
        add(at, ResId(4), name, lang, std::move(bytes));
    }

    // ---- accelerators ----
    void accelerators(const Token& at, const ResId& name) {
        skipMemoryOptions();
        WORD lang = language_;
        if (isKw(peek(), "LANGUAGE")) {
            next();
            lang = language();
        }
        expectBegin();
        // Each entry is flags, key, command id, in the order in which they are written out below.
        std::vector<std::array<WORD, 3>> entries;
        while (!atEnd()) {
            const Token& ev = peek();
            if (ev.kind == Tok::End) fail(at, "ACCELERATORS without END");
            // The text is kept until the options have been read, because its meaning as a key
            // depends on VIRTKEY. A numeric key needs no such step and goes into key at once.
            std::optional<std::wstring> text;
            WORD key = 0;
            if (ev.kind == Tok::String) {
                text = string();
            } else {
                key = word("accelerator key");
            }
            expectComma();
            WORD id = word("accelerator id");
            WORD flags = 0;
            // ASCII has no flag bit of its own, being the absence of FVIRTKEY. It is noted just to
            // reject an entry that asks for both.
            bool ascii = false;
            while (acceptComma()) {
                const Token& o = next();
                if (isKw(o, "VIRTKEY")) flags |= FVIRTKEY;
                else if (isKw(o, "ASCII")) ascii = true;
                else if (isKw(o, "NOINVERT")) flags |= FNOINVERT;
                else if (isKw(o, "SHIFT")) flags |= FSHIFT;
                else if (isKw(o, "CONTROL")) flags |= FCONTROL;
                else if (isKw(o, "ALT")) flags |= FALT;
                else fail(o, "unknown accelerator option " + describe(o));
            }
            if (ascii && (flags & FVIRTKEY)) fail(ev, "accelerator cannot be both ASCII and VIRTKEY");
            if (text) {
                const std::wstring& s = *text;
                // "^C" stands for Ctrl+C as a character: 'C' - '@' = 67 - 64 = 3. Lower case gives
                // the same result, and the range '@' to '_' maps to the control codes 0 to 31.
                if (s.size() == 2 && s[0] == L'^') {
                    if (flags & FVIRTKEY) fail(ev, "control-character accelerators cannot be VIRTKEY");
                    wchar_t c = s[1] >= L'a' && s[1] <= L'z' ? static_cast<wchar_t>(s[1] - 32) : s[1];
                    if (c < L'@' || c > L'_') fail(ev, "bad control-character accelerator");
                    key = static_cast<WORD>(c - L'@');
                } else if (s.size() == 1 && static_cast<std::uint32_t>(s[0]) <= 0xFFFF) {
                    wchar_t c = s[0];
                    // Virtual-key codes of letters equal their upper-case ASCII codes, so "a" with
                    // VIRTKEY becomes 0x41. Without VIRTKEY the case is kept, since the character
                    // itself is compared.
                    if ((flags & FVIRTKEY) && c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
                    key = static_cast<WORD>(c);
                } else {
                    fail(ev, "accelerator key must be one character or ^X");
                }
            }
            entries.push_back({flags, key, id});
        }
        next();
        std::vector<std::byte> bytes;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Bit 0x80 marks the last entry, which is how Windows finds the end of the table. It
            // can be set only now that the number of entries is known.
            WORD f = static_cast<WORD>(entries[i][0] | (i + 1 == entries.size() ? 0x80 : 0));
            // Each entry takes 8 bytes: flags, key, id and a zero word as padding, low byte first.
            // A sole entry for Ctrl+C with VIRTKEY and id 100 has flags 1 | 8 | 0x80 and becomes
            // 89 00 43 00 64 00 00 00.
            for (WORD w : {f, entries[i][1], entries[i][2], WORD{0}}) {
                bytes.push_back(std::byte{static_cast<unsigned char>(w)});
                bytes.push_back(std::byte{static_cast<unsigned char>(w >> 8)});
            }
        }
        add(at, ResId(9), name, lang, std::move(bytes));
    }

    // ---- file and inline-data resources ----
    enum class FileKind { Raw, Icon, Cursor, Bitmap };

    std::vector<std::byte> readResourceFile(const Token& at, const std::wstring& wname) {
        std::string name = kvo::win::toUtf8(wname);
        // Tested before the name is resolved, so a compilation without file access does not even
        // look for the file.
        if (!options_.allowFileAccess) fail(at, "file access is disabled: \"" + name + "\"");
        // The file of the naming token goes along, since the script may consist of several files.
        fs::path p = pp_.resolve(name, at.file);
        if (p.empty()) fail(at, "cannot find resource file '" + name + "'");
        std::error_code ec;
        auto size = fs::file_size(p, ec);
        // Checked ahead of the allocation below, so an oversized file costs no memory.
        if (ec || size > kMaxResourceFile) fail(at, "cannot read resource file '" + p.string() + "'");
        std::ifstream in(p, std::ios::binary);
        std::vector<std::byte> data(size);
        // Covers a file that could not be opened as well as one that has become shorter since its
        // size was taken.
        if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size)))
            fail(at, "cannot read resource file '" + p.string() + "'");
        // Recorded after a successful read, in the same list that compile() gives to the
        // preprocessor.
        result_.dependencies.push_back(p);
        return data;
    }

    std::vector<std::byte> inlineData(const Token& at) {
        expectBegin();
        std::vector<std::byte> out;
        // Writes the low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits
        // above 16 are ignored, so a 32-bit value takes two calls.
        auto put16 = [&](std::uint32_t v) {
            out.push_back(std::byte{static_cast<unsigned char>(v)});
            out.push_back(std::byte{static_cast<unsigned char>(v >> 8)});
        };
        while (!atEnd()) {
            const Token& t = peek();
            if (t.kind == Tok::End) fail(at, "data block without END");
            if (t.kind == Tok::String) {
                // Strings are taken one token at a time, not through string(), because each has
                // its own wide flag and code page. No terminating zero is added.
                bool wide = t.wide;
                unsigned cp = t.codePage;
                std::wstring s = next().str;
                if (wide) {
                    // Wide strings in data blocks are UTF-16, as Windows code reads them.
                    for (wchar_t c : s) {
                        auto u = static_cast<std::uint32_t>(c);
                        // Applies where wchar_t has 32 bits. U+1F600 becomes 0xF600 after the
                        // subtraction, and its upper and lower 10 bits give the surrogates D83D
                        // and DE00.
                        if (u > 0xFFFF) {
                            u -= 0x10000;
                            put16(0xD800 + (u >> 10));
                            put16(0xDC00 + (u & 0x3FF));
                        } else {
                            put16(u);
                        }
                    }
                } else {
                    // Narrow strings go back to bytes in the code page noted on the token, so the
                    // data holds one encoding per string and not per block.
                    std::string bytes = kvo::win::wideToCodePage(s, cp);
                    for (char c : bytes) out.push_back(std::byte{static_cast<unsigned char>(c)});
                }
            } else {
                bool isLong = false;
                auto v = static_cast<std::uint32_t>(number(1, &isLong));
                put16(v);
                // The low word is already out, so the high word completes a little-endian 32-bit
                // value: 1 gives 01 00, while 1L gives 01 00 00 00.
                if (isLong) put16(v >> 16);
            }
            // Commas between items are optional.
            acceptComma();
        }
        next();
        return out;
    }

    // Takes the contents from a file or from an inline block, checks them according to kind and
    // adds the resource. Inline data is accepted for Raw alone, as the other kinds expect a
    // complete file with its header.
    void userResource(const Token& at, const ResId& type, const ResId& name, FileKind kind) {
        skipMemoryOptions();
        const Token& src = peek();
        std::vector<std::byte> data;
        if (src.kind == Tok::String) {
            data = readResourceFile(src, string());
        } else if (atBegin()) {
            if (kind != FileKind::Raw) fail(src, "this resource type needs a file name");
            data = inlineData(at);
        } else {
            fail(src, "expected a file name or BEGIN but found " + describe(src));
        }
        // Reads a little-endian word. It does no bounds check, so the size has to be tested before
        // each use.
        auto u16 = [&](std::size_t off) {
            return std::to_integer<unsigned>(data[off]) | std::to_integer<unsigned>(data[off + 1]) << 8;
        };
        switch (kind) {
        case FileKind::Icon:
        case FileKind::Cursor: {
            // The header is three words: zero, the type (1 for icons, 2 for cursors) and the
            // number of images.
            unsigned want = kind == FileKind::Icon ? 1 : 2;
            // The size test stands first because u16 relies on it. Each image has a 16-byte
            // directory entry after the 6-byte header, so a file with two images needs at least 6
            // + 32 = 38 bytes.
            if (data.size() < 6 || u16(0) != 0 || u16(2) != want || u16(4) == 0 || data.size() < 6 + 16 * u16(4))
                fail(src, kind == FileKind::Icon ? "not an icon file" : "not a cursor file");
            break;
        }
        case FileKind::Bitmap:
            // Stored without the file header, as Windows keeps bitmaps.
            if (data.size() < 14 + 12 || data[0] != std::byte{'B'} || data[1] != std::byte{'M'})
                fail(src, "not a BMP file");
            // 14 bytes is the size of BITMAPFILEHEADER. The check above asks for 12 more, the size
            // of the smallest info header, BITMAPCOREHEADER.
            data.erase(data.begin(), data.begin() + 14);
            break;
        case FileKind::Raw:
            break;
        }
        // These resources have no LANGUAGE clause of their own and use the current language.
        add(at, type, name, language_, std::move(data));
    }

    Preprocessor& pp_;
    // Refers to the preprocessor's own list, so the preprocessor must outlive the parser;
    // compile() keeps both as locals in that order.
    std::vector<Token>& toks_;
    const Options& options_;
    Result& result_;
    // Index of the next unread token. Both next() and the expression parser behind number()
    // advance it.
    std::size_t pos_ = 0;
    Token end_;
    WORD language_ = kDefaultLanguage;
    kvo::res::ResourceImageBuilder builder_;
};

// Shared path of both entry points; feed decides where the script text comes from. The locals are
// declared in order of dependence: result and fileNames exist before the preprocessor that is
// given them, and are destroyed after it.
Result compile(const Options& options, const std::function<void(Preprocessor&)>& feed) {
    Result result;
    std::vector<std::string> fileNames;
    Preprocessor pp(options, fileNames, result.dependencies);
    feed(pp);
    // Must come after feed(): the constructor reads the last token to place end-of-file errors.
    Parser parser(pp, options, result);
    parser.run();
    return result;
}

}  // namespace

Result compileFile(const fs::path& script, const Options& options) {
    // Capturing by reference is enough here, because compile() calls the function before it
    // returns and does not keep it.
    return compile(options, [&](Preprocessor& pp) { pp.runFile(script); });
}

// Compiles a script held in memory. fileName goes to the preprocessor as the name of that text,
// and parsing is the same as for a script on disk.
Result compileText(std::string_view text, const std::string& fileName, const Options& options) {
    return compile(options, [&](Preprocessor& pp) { pp.runText(text, fileName); });
}

}  // namespace kvo::rc
