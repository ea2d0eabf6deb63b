// Lexer, preprocessor and integer expressions of kvo-rc.
#include "preprocessor.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "kvo/win/codepage.h"

namespace kvo::rc {

namespace fs = std::filesystem;

namespace {

// Turns a resource script and the files it includes into one flat list of macro-expanded tokens,
// and evaluates integer expressions over such tokens. Text goes line by line through comment
// stripping, then either to the directive handler or through lexing and expansion into the output
// list. Because each line is handled completely before the next, macros, code page and conditional
// state affect just the lines that follow. An include runs the same loop recursively, sharing
// macros, code page and output but keeping its own conditional stack. Errors leave as exceptions
// that carry a file number and line.
constexpr int kMaxIncludeDepth = 16;
// Counts nested macro replacements, not tokens: a chain A to B to C uses one level per name. It
// bounds the recursion of expandInto.
constexpr int kMaxExpansionDepth = 64;
constexpr int kMaxExprDepth = 200;
// 16 MiB, or 16777216 bytes. A file of exactly this size is still accepted.
constexpr std::uintmax_t kMaxScriptSize = 16u << 20;
// Macros that each expand to several others grow exponentially; a line
// never needs this many tokens.
constexpr std::size_t kMaxLineTokens = 1u << 16;

// Plain range checks do not depend on the locale, and a byte of a multi-byte UTF-8 character
// matches none of them, so identifiers are ASCII.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for a non-digit, so callers test for >= 0 before they use the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds ASCII letters and leaves other bytes alone, so UTF-8 names pass through intact but their
// accented letters stay case-sensitive.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Returns a view into the caller's buffer, so the result must not outlive the string it was cut
// from.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Headers and scripts of the Windows SDK and the frameworks: their symbols
// are built in, so including them is a no-op.
bool isSystemInclude(const std::string& name) {
    // The folder part is dropped and case is ignored, so <sdk/Windows.h> matches "windows.h".
    std::string base = lower(fs::path(name).filename().string());
    static const std::set<std::string> known{"windows.h", "winres.h",   "winresrc.h", "commctrl.h", "richedit.h",
                                             "atlres.h",  "verrsrc.h",  "winver.h",   "dlgs.h",     "winuser.h",
                                             "winnt.h",   "olectl.h",   "winuser.rh", "prsht.h",    "winreg.h"};
    if (known.count(base)) return true;
    auto ends = [&](std::string_view suf) {
        return base.size() >= suf.size() && base.compare(base.size() - suf.size(), suf.size(), suf) == 0;
    };
    // Any afx*.h or afx*.rc counts as a framework file, for example afxres.h, while afxres.txt
    // does not.
    return base.rfind("afx", 0) == 0 && (ends(".h") || ends(".rc"));
}

// Throws std::runtime_error without a script position. Callers catch it and rethrow through fail()
// so that the user sees the file and line. An empty file gives an empty string.
std::string readWhole(const fs::path& p) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    if (ec) throw std::runtime_error("cannot read '" + p.string() + "'");
    // Checked before reading, so an oversized file is refused without loading it.
    if (size > kMaxScriptSize) throw std::runtime_error("'" + p.string() + "' is too large for a script");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open '" + p.string() + "'");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Decodes one UTF-8 sequence at s[i]; -1 when malformed.
long decodeUtf8(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int n;
    long cp;
    if ((b & 0xE0) == 0xC0) {
        n = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 3;
        cp = b & 0x07;
    } else {
        // A stray continuation byte (80 to BF) or a lead byte of F8 and above cannot start a
        // sequence.
        return -1;
    }
    // The last continuation byte sits at i + n, so that index must still be inside the string.
    if (i + static_cast<std::size_t>(n) >= s.size()) return -1;
    for (int k = 1; k <= n; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (c & 0x3F);
    }
    // Smallest code point allowed for each count of continuation bytes. This rejects overlong
    // forms: C0 AF has n = 1 and decodes to 0x2F, which is below 0x80. The check below also
    // refuses surrogates and values past 0x10FFFF.
    static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += static_cast<std::size_t>(n) + 1;
    return cp;
}

}  // namespace

// ---- Preprocessor ---------------------------------------------------------------

Preprocessor::Preprocessor(const Options& options, std::vector<std::string>& fileNames,
                           std::vector<fs::path>& dependencies)
    : options_(options), fileNames_(fileNames), dependencies_(dependencies), codePage_(options.defaultCodePage) {
    // File number 0 stands for the command line. A file number indexes both fileNames_ and
    // folders_, so the two must grow together and fileNames has to be empty on entry.
    fileNames_.push_back("<command line>");
    folders_.push_back(fs::current_path());
    // A define without a value becomes 1, as with C compilers. The values are lexed here, which
    // uses codePage_, so that member must be set before this loop runs.
    for (const auto& [name, value] : options.defines) define(name, value.empty() ? "1" : value, false, 0, 0);
}

// Built once on first use and then shared by all Preprocessor objects, so nothing may modify the
// map. Each builtin is an object-like macro whose body is a single number token.
const std::map<std::string, Preprocessor::Macro>& Preprocessor::builtinMacros() {
    static const std::map<std::string, Macro> macros = [] {
        std::map<std::string, Macro> m;
        auto add = [&](const std::string& name, std::int64_t value) {
            Token t;
            t.kind = Tok::Number;
            t.value = value;
            t.text = std::to_string(value);
            m[name].body = {t};
        };
        for (const auto& [name, value] : builtinSymbols()) add(name, value);
        for (const char* name : {"RC_INVOKED", "_WIN32", "UNICODE", "_UNICODE"}) add(name, 1);
        return m;
    }();
    return macros;
}

// The script's own definition wins over a builtin of the same name. A builtin removed with #undef
// gives null, until define() takes its name out of undefinedBuiltins_. The pointer refers into the
// map, so it must not be kept across a later #define or #undef.
const Preprocessor::Macro* Preprocessor::findMacro(const std::string& name) const {
    if (auto it = macros_.find(name); it != macros_.end()) return &it->second;
    if (undefinedBuiltins_.count(name)) return nullptr;
    auto& b = builtinMacros();
    auto it = b.find(name);
    return it == b.end() ? nullptr : &it->second;
}

// The file number must be one already entered in fileNames_, as at() throws std::out_of_range
// otherwise.
void Preprocessor::fail(int file, int line, const std::string& msg) const {
    throw CompileError(fileNames_.at(static_cast<std::size_t>(file)), line, msg);
}

void Preprocessor::runFile(const fs::path& path) {
    if (!options_.allowFileAccess) fail(0, 0, "file access is disabled");
    std::string text;
    try {
        text = readWhole(path);
    } catch (const std::exception& e) {
        fail(0, 0, e.what());
    }
    // Recorded after a successful read, so the dependency list names just files that were really
    // loaded.
    dependencies_.push_back(path);
    run(text, path.string(), path.has_parent_path() ? path.parent_path() : fs::path("."), false, 0);
}

// The text comes from memory, so allowFileAccess is not checked here. The folder part of fileName
// still matters, as relative includes are looked up from it.
void Preprocessor::runText(std::string_view text, const std::string& fileName) {
    fs::path p(fileName);
    run(text, fileName, p.has_parent_path() ? p.parent_path() : fs::path("."), false, 0);
}

// Tries exact names in every base folder first, and walks the folders ignoring case when none
// matches. An exact match in a later include folder therefore beats a match by case folding in the
// script's own folder.
fs::path Preprocessor::resolve(const std::string& rawName, int fromFile) const {
    std::string name = rawName;
    std::replace(name.begin(), name.end(), '\\', '/');
    // "res//x.ico" from a doubled backslash is the same path.
    for (std::size_t p; (p = name.find("//")) != std::string::npos;) name.erase(p, 1);
    fs::path rel(name);
    std::vector<fs::path> bases;
    if (rel.is_absolute()) {
        bases.push_back("");
    } else {
        // The naming file's own folder comes first, so a local file hides one of the same name in
        // an include folder.
        bases.push_back(folderOf(fromFile));
        for (const auto& d : options_.includeDirs) bases.push_back(d);
    }
    std::error_code ec;
    for (const auto& b : bases) {
        fs::path c = b.empty() ? rel : b / rel;
        if (fs::is_regular_file(c, ec)) return c;
    }
    // Scripts written on a case-insensitive file system name "Res\Icon.ico"
    // for res/icon.ico.
    for (const auto& b : bases) {
        // An absolute path has an empty base, so its walk starts at the root.
        fs::path cur = b.empty() ? fs::path("/") : b;
        bool ok = true;
        for (const auto& part : rel.relative_path()) {
            fs::path exact = cur / part;
            // An exact component is preferred at each step, which also handles "..", since that
            // entry exists but is not listed by directory_iterator.
            if (fs::exists(exact, ec)) {
                cur = exact;
                continue;
            }
            ok = false;
            if (!fs::is_directory(cur, ec)) break;
            std::string want = lower(part.string());
            // Takes the first entry that matches without regard to case and does not go back. If
            // both Res and RES exist for "res", the one listed first decides the rest of the walk.
            for (const auto& e : fs::directory_iterator(cur, ec)) {
                if (lower(e.path().filename().string()) == want) {
                    cur = e.path();
                    ok = true;
                    break;
                }
            }
            if (!ok) break;
        }
        if (ok && fs::is_regular_file(cur, ec)) return cur;
    }
    return {};
}

// Processes one file from start to end and appends its tokens to out_. With directivesOnly set,
// the ordinary lines are dropped but macros and conditionals still take effect. The text view must
// stay alive for the whole call, nested includes included.
void Preprocessor::run(std::string_view text, const std::string& displayName, const fs::path& folder,
                       bool directivesOnly, int depth) {
    // The file number is the next free index, so the two lists below must each get one entry. A
    // file included twice gets two numbers.
    int file = static_cast<int>(fileNames_.size());
    fileNames_.push_back(displayName);
    folders_.push_back(folder);
    // A UTF-8 byte order mark would otherwise reach the lexer as an unexpected character, or hide
    // a # on the first line.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::vector<Cond> conds;
    bool active = true;
    // Kept outside the line loop because a block comment may span lines. inString is reset for
    // each line instead, so an unclosed quote cannot swallow the lines after it.
    bool inComment = false;
    std::size_t pos = 0;
    int lineNo = 0;
    std::string logical;
    int logicalLine = 0;

    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view raw = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;

        // Strip comments, keeping string literals intact.
        std::string clean;
        clean.reserve(raw.size());
        bool inString = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (inComment) {
                if (c == '*' && i + 1 < raw.size() && raw[i + 1] == '/') {
                    inComment = false;
                    ++i;
                    clean.push_back(' ');
                }
                continue;
            }
            if (inString) {
                clean.push_back(c);
                // The character after a backslash is copied unseen, so \" does not end the string
                // and a // after it is still text.
                if (c == '\\' && i + 1 < raw.size()) {
                    clean.push_back(raw[++i]);
                } else if (c == '"') {
                    // A doubled quote is an escaped quote inside the string, not its end.
                    if (i + 1 < raw.size() && raw[i + 1] == '"') {
                        clean.push_back(raw[++i]);
                    } else {
                        inString = false;
                    }
                }
                continue;
            }
            if (c == '"') {
                inString = true;
                clean.push_back(c);
            } else if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/') {
                break;
            } else if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '*') {
                inComment = true;
                ++i;
            } else {
                clean.push_back(c);
            }
        }

        // A continued directive is reported at its first physical line, so the number is kept
        // while logical has content.
        if (logical.empty()) logicalLine = lineNo;
        std::string_view t = trim(clean);
        bool isDirective = !logical.empty() || (!t.empty() && t.front() == '#');
        // Only directives are joined across lines. The space added in place of the backslash keeps
        // the words on both sides apart. On the last line there is nothing to join, so the
        // directive is run at once.
        if (isDirective && !t.empty() && t.back() == '\\' && pos < text.size()) {
            logical.append(t.substr(0, t.size() - 1));
            logical.push_back(' ');
            continue;
        }
        if (isDirective) {
            logical.append(t);
            // Directives are passed on even in a skipped region, because nested #if and #endif
            // must still be counted there.
            directive(trim(logical), file, logicalLine, active, conds, depth, folder);
            logical.clear();
            continue;
        }
        if (!active || directivesOnly || t.empty()) continue;
        // Lexed and expanded now rather than at the end, so the line sees the macros and code page
        // in force at this point.
        auto expanded = expandLine(lex(clean, file, lineNo));
        out_.insert(out_.end(), std::make_move_iterator(expanded.begin()), std::make_move_iterator(expanded.end()));
    }
    // Each file must close its own conditionals. The error names the line of the innermost open
    // #if.
    if (!conds.empty()) fail(file, conds.back().line, "#if without #endif");
}

// Lexes the body at once but leaves the names in it unexpanded, so they are looked up when the
// macro is used. Strings in the body keep the code page in force at the definition. A later
// definition silently replaces an earlier one.
void Preprocessor::define(const std::string& name, std::string_view bodyText, bool functionLike, int file,
                          int line) {
    Macro m;
    m.functionLike = functionLike;
    // A function-like macro is stored without a body. Headers that define one still load and
    // defined() sees it; the error comes when an expanded line uses it.
    if (!functionLike) m.body = lex(bodyText, file, line);
    macros_[name] = std::move(m);
    undefinedBuiltins_.erase(name);
}

// Expects a line that starts with #. Conditionals are handled before the check of active,
// everything else after it, so a skipped region may contain unknown directives or #error without
// harm.
void Preprocessor::directive(std::string_view line, int file, int lineNo, bool& active, std::vector<Cond>& conds,
                             int depth, const fs::path& folder) {
    line.remove_prefix(1);
    line = trim(line);
    std::size_t n = 0;
    while (n < line.size() && isIdentChar(line[n])) ++n;
    std::string name(line.substr(0, n));
    std::string_view rest = trim(line.substr(n));

    auto identAt = [&](std::string_view s) {
        std::size_t k = 0;
        while (k < s.size() && isIdentChar(s[k])) ++k;
        return std::string(s.substr(0, k));
    };

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        // In a skipped region the condition is not evaluated, since its macros may be undefined or
        // its text not valid. The entry is pushed all the same to pair with its #endif.
        if (active) {
            if (name == "if") {
                value = evalCondition(lex(rest, file, lineNo), file, lineNo) != 0;
            } else {
                std::string id = identAt(rest);
                if (id.empty() || !isIdentStart(id[0])) fail(file, lineNo, "#" + name + " needs a macro name");
                value = findMacro(id) != nullptr;
                if (name == "ifndef") value = !value;
            }
        }
        // parentActive stores the state outside this #if. It is what #endif restores, and it keeps
        // #else from switching on a branch inside a skipped region.
        conds.push_back({active && value, value, false, active, lineNo});
        active = active && value;
        return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
        if (conds.empty()) fail(file, lineNo, "#" + name + " without #if");
        Cond& c = conds.back();
        if (name == "endif") {
            active = c.parentActive;
            conds.pop_back();
            return;
        }
        if (c.sawElse) fail(file, lineNo, "#" + name + " after #else");
        if (name == "else") {
            c.sawElse = true;
            c.active = c.parentActive && !c.taken;
        } else {
            // The order matters: once a branch was taken, or when the parent is skipped, the
            // expression is neither lexed nor evaluated. After "#if 1" an "#elif 1/0" raises no
            // error.
            bool v = c.parentActive && !c.taken && evalCondition(lex(rest, file, lineNo), file, lineNo) != 0;
            c.active = v;
        }
        // Stays set once any branch has run, so at most one branch of the chain is active.
        c.taken = c.taken || c.active;
        active = c.active;
        return;
    }
    if (!active) return;

    if (name == "define") {
        std::string id = identAt(rest);
        if (id.empty() || !isIdentStart(id[0])) fail(file, lineNo, "#define needs a macro name");
        // Function-like only when "(" follows the name directly.
        bool functionLike = rest.size() > id.size() && rest[id.size()] == '(';
        define(id, trim(rest.substr(id.size())), functionLike, file, lineNo);
        return;
    }
    if (name == "undef") {
        std::string id = identAt(rest);
        macros_.erase(id);
        // Builtins are shared, so #undef hides the name for this object instead of erasing it.
        if (builtinMacros().count(id)) undefinedBuiltins_.insert(id);
        return;
    }
    if (name == "include") {
        // The length check comes first because front() and back() need a non-empty view, and a
        // lone quote would otherwise match as both ends.
        if (rest.size() < 2 || !((rest.front() == '"' && rest.back() == '"') || (rest.front() == '<' && rest.back() == '>')))
            fail(file, lineNo, "#include expects \"file\" or <file>");
        std::string target(rest.substr(1, rest.size() - 2));
        // Comes before the file access check, so a script that includes <windows.h> also compiles
        // with file access disabled.
        if (isSystemInclude(target)) return;
        if (!options_.allowFileAccess) fail(file, lineNo, "file access is disabled: #include \"" + target + "\"");
        // The script itself has depth 0, so 16 levels below it are allowed. This also stops a file
        // that keeps including itself.
        if (depth + 1 > kMaxIncludeDepth) fail(file, lineNo, "#include nested too deeply");
        fs::path p = resolve(target, file);
        if (p.empty()) fail(file, lineNo, "cannot open include file '" + target + "'");
        std::string text;
        try {
            text = readWhole(p);
        } catch (const std::exception& e) {
            fail(file, lineNo, e.what());
        }
        dependencies_.push_back(p);
        std::string ext = lower(p.extension().string());
        // From these files just the directives count, as their C declarations are not resource
        // statements. The choice follows each file's own extension and is not inherited by what it
        // includes.
        bool headerOnly = ext == ".h" || ext == ".hpp" || ext == ".hh" || ext == ".c";
        // Runs before the including file's next line, so the tokens land in out_ at the place of
        // the #include.
        run(text, p.string(), p.parent_path(), headerOnly, depth + 1);
        (void)folder;
        return;
    }
    if (name == "pragma") {
        std::string what = identAt(rest);
        if (what != "code_page") return;  // other pragmas do not concern resources
        auto open = rest.find('('), close = rest.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            fail(file, lineNo, "#pragma code_page expects (number)");
        std::string arg(trim(rest.substr(open + 1, close - open - 1)));
        if (lower(arg) == "default") {
            // codePage_ belongs to the whole run, so a change made inside an included file stays
            // in force after returning to the includer.
            codePage_ = options_.defaultCodePage;
            return;
        }
        unsigned cp = 0;
        for (char c : arg) {
            // Testing cp before the multiplication keeps it from overflowing: it can reach at most
            // 100000 * 10 + 9. An empty argument leaves 0, which the list below refuses.
            if (!isDigit(c) || cp > 100000) fail(file, lineNo, "#pragma code_page expects a number");
            cp = cp * 10 + static_cast<unsigned>(c - '0');
        }
        if (cp != 65001 && cp != 1250 && cp != 1252 && cp != 28591)
            fail(file, lineNo, "unsupported code page " + arg);
        codePage_ = cp;
        return;
    }
    if (name == "error") fail(file, lineNo, "#error " + std::string(rest));
    // A # on its own is a valid empty directive, and #line is accepted without effect.
    if (name == "line" || name.empty()) return;
    fail(file, lineNo, "unknown directive #" + name);
}

// Turns one comment-free line into tokens without looking at macros. Strings are fully decoded
// here, while numbers keep both their value and their source text. Signs are separate tokens, so a
// number value is never negative.
std::vector<Token> Preprocessor::lex(std::string_view s, int file, int lineNo) {
    std::vector<Token> out;
    std::size_t i = 0;
    auto err = [&](const std::string& msg) { fail(file, lineNo, msg); };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        Token t;
        t.file = file;
        t.line = lineNo;
        bool wide = false;
        // Must be tested before identifiers, or the L of L"text" would become a name followed by a
        // narrow string.
        if ((c == 'L' || c == 'l') && i + 1 < s.size() && s[i + 1] == '"') {
            wide = true;
            ++i;
            c = '"';
        }
        if (c == '"') {
            t.kind = Tok::String;
            t.wide = wide;
            t.codePage = codePage_;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char d = s[i];
                if (d == '"') {
                    // "a""b" is one string holding a"b, not two strings side by side.
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        t.str.push_back(L'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (d == '\\' && i + 1 < s.size()) {
                    char e = s[i + 1];
                    i += 2;
                    // Stores a numeric escape. In a narrow string a value of 0x80 or more is a
                    // byte in the current code page: with 1252, \x93 becomes U+201C. Each byte is
                    // converted on its own, and one with no result becomes a question mark.
                    auto narrowUnit = [&](unsigned v) {
                        if (wide || v < 0x80) {
                            t.str.push_back(static_cast<wchar_t>(v));
                            return;
                        }
                        std::wstring w = kvo::win::codePageToWide(std::string(1, static_cast<char>(v)), codePage_);
                        t.str.push_back(w.empty() ? L'?' : w[0]);
                    };
                    switch (e) {
                    case 'n': t.str.push_back(L'\n'); break;
                    case 't': t.str.push_back(L'\t'); break;
                    case 'r': t.str.push_back(L'\r'); break;
                    case 'a': t.str.push_back(L'\b'); break;  // right-aligns menu text, as in Windows scripts
                    case '\\': t.str.push_back(L'\\'); break;
                    case '"': t.str.push_back(L'"'); break;
                    case 'x':
                    case 'X': {
                        unsigned v = 0;
                        // The digit limit depends on the prefix: "\x41BC" is A followed by BC,
                        // while L"\x41BC" is the single character U+41BC.
                        int digits = 0, maxDigits = wide ? 4 : 2;
                        while (digits < maxDigits && i < s.size() && hexValue(s[i]) >= 0) {
                            v = v * 16 + static_cast<unsigned>(hexValue(s[i]));
                            ++i;
                            ++digits;
                        }
                        if (digits == 0) err("\\x without hex digits");
                        narrowUnit(v);
                        break;
                    }
                    default:
                        if (e >= '0' && e <= '7') {
                            // Up to three octal digits, the first of them already in e: \101 gives
                            // 65, the letter A. A narrow value is cut to one byte, so \777 becomes
                            // 255.
                            unsigned v = static_cast<unsigned>(e - '0');
                            for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i)
                                v = v * 8 + static_cast<unsigned>(s[i] - '0');
                            narrowUnit(v & (wide ? 0xFFFFu : 0xFFu));
                        } else {
                            // Unknown escapes stay as written.
                            t.str.push_back(L'\\');
                            // Steps back so that the character after the backslash is read again
                            // as ordinary text, which decodes it whole if it is a multi-byte UTF-8
                            // character.
                            --i;
                        }
                    }
                    continue;
                }
                // The source text is read as UTF-8 whatever the code page says; within the lexer,
                // the code page affects just numeric escapes.
                long cp = decodeUtf8(s, i);
                if (cp < 0) err("invalid UTF-8 in string");
                t.str.push_back(static_cast<wchar_t>(cp));
            }
            if (!closed) err("unterminated string");
            out.push_back(std::move(t));
            continue;
        }
        if (isIdentStart(c)) {
            std::size_t b = i;
            while (i < s.size() && isIdentChar(s[i])) ++i;
            t.kind = Tok::Ident;
            t.text = std::string(s.substr(b, i - b));
            out.push_back(std::move(t));
            continue;
        }
        // Reads 0x numbers as hexadecimal and all others as decimal, so 010 is ten and not octal
        // eight.
        if (isDigit(c)) {
            std::size_t b = i;
            std::uint64_t v = 0;
            bool overflow = false;
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                i += 2;
                std::size_t digits = 0;
                while (i < s.size() && hexValue(s[i]) >= 0) {
                    // If the top four bits are in use, the next multiplication by 16 would push
                    // them out, so this is tested first.
                    if (v >> 60) overflow = true;
                    v = v * 16 + static_cast<unsigned>(hexValue(s[i]));
                    ++i;
                    ++digits;
                }
                if (!digits) err("hex number without digits");
            } else {
                while (i < s.size() && isDigit(s[i])) {
                    if (v > (UINT64_MAX - 9) / 10) overflow = true;
                    v = v * 10 + static_cast<unsigned>(s[i] - '0');
                    ++i;
                }
            }
            while (i < s.size() && (s[i] == 'L' || s[i] == 'l' || s[i] == 'U' || s[i] == 'u')) {
                // L and U may come in any order and number. L is the one remembered, and U has no
                // effect on the value.
                if (s[i] == 'L' || s[i] == 'l') t.isLong = true;
                ++i;
            }
            if (i < s.size() && isIdentChar(s[i])) err("malformed number '" + std::string(s.substr(b, i - b + 1)) + "'");
            // The limit is 32 bits unsigned, so 0xFFFFFFFF is accepted as 4294967295. The overflow
            // flag catches longer numbers whose 64-bit value wrapped around to something small.
            if (overflow || v > 0xFFFFFFFFull) err("number too large: " + std::string(s.substr(b, i - b)));
            t.kind = Tok::Number;
            t.value = static_cast<std::int64_t>(v);
            t.text = std::string(s.substr(b, i - b));
            out.push_back(std::move(t));
            continue;
        }
        // Two-character operators are tried first, so << does not become two < tokens. A single =
        // is in neither list and is an error.
        static constexpr std::string_view two[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
        t.kind = Tok::Punct;
        bool matched = false;
        for (auto op : two) {
            if (s.substr(i, 2) == op) {
                t.text = std::string(op);
                i += 2;
                matched = true;
                break;
            }
        }
        if (!matched) {
            if (std::string_view(",|&^+-*/%()~!{}<>").find(c) == std::string_view::npos) {
                // Control and non-ASCII bytes are shown by number, because printing them could
                // garble the message.
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                    err("unexpected character (byte " + std::to_string(static_cast<unsigned char>(c)) + ")");
                err(std::string("unexpected character '") + c + "'");
            }
            t.text = std::string(1, c);
            ++i;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Replaces a name by its macro body, recursively, and appends the result to out. active holds the
// names being replaced right now, so a name met again inside its own expansion stays an
// identifier: with A defined as B and B as A, A yields A.
void Preprocessor::expandInto(Token t, std::vector<Token>& out, std::set<std::string>& active, int depth) {
    if (t.kind != Tok::Ident) {
        out.push_back(std::move(t));
        return;
    }
    const Macro* macro = findMacro(t.text);
    if (!macro || active.count(t.text)) {
        out.push_back(std::move(t));
        return;
    }
    if (macro->functionLike) fail(t.file, t.line, "function-like macro '" + t.text + "' is not supported here");
    if (depth > kMaxExpansionDepth) fail(t.file, t.line, "macro '" + t.text + "' expands too deeply");
    if (out.size() > kMaxLineTokens) fail(t.file, t.line, "macro '" + t.text + "' expands to too many tokens");
    active.insert(t.text);
    for (Token b : macro->body) {
        // Tokens from the body take the position of the use, so later errors point at the script
        // line rather than at the #define.
        b.file = t.file;
        b.line = t.line;
        expandInto(std::move(b), out, active, depth + 1);
    }
    // Taken out again so that the same macro can be expanded a second time on the line, as in X |
    // X.
    active.erase(t.text);
}

std::vector<Token> Preprocessor::expandLine(std::vector<Token> in) {
    std::vector<Token> out;
    out.reserve(in.size());
    std::set<std::string> active;
    for (auto& t : in) expandInto(std::move(t), out, active, 0);
    return out;
}

// Evaluates an #if or #elif expression, where any non-zero result means true. defined must be
// resolved before expansion, otherwise "defined(FOO)" with FOO set to 1 would turn into
// "defined(1)".
std::int64_t Preprocessor::evalCondition(std::vector<Token> toks, int file, int line) {
    // defined(X) / defined X first, then expansion; leftover names are 0.
    std::vector<Token> pre;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].kind == Tok::Ident && toks[i].text == "defined") {
            bool paren = i + 1 < toks.size() && toks[i + 1].kind == Tok::Punct && toks[i + 1].text == "(";
            std::size_t k = i + (paren ? 2 : 1);
            if (k >= toks.size() || toks[k].kind != Tok::Ident) fail(file, line, "defined needs a macro name");
            if (paren && (k + 1 >= toks.size() || toks[k + 1].text != ")")) fail(file, line, "defined( without )");
            // Copying the defined token keeps its file and line for error messages; just kind and
            // value change.
            Token v = toks[i];
            v.kind = Tok::Number;
            v.value = findMacro(toks[k].text) ? 1 : 0;
            pre.push_back(v);
            // Stops on the last token consumed, as the loop's ++i then moves past it.
            i = k + (paren ? 1 : 0);
            continue;
        }
        pre.push_back(toks[i]);
    }
    auto expanded = expandLine(std::move(pre));
    for (auto& t : expanded) {
        if (t.kind == Tok::Ident) {
            t.kind = Tok::Number;
            t.value = 0;
        } else if (t.kind == Tok::String) {
            fail(file, line, "string in #if expression");
        }
    }
    if (expanded.empty()) fail(file, line, "#if without an expression");
    std::size_t pos = 0;
    // A default token has kind End. The parser returns it once the tokens run out, so it needs a
    // position for errors such as a missing operand.
    Token end;
    end.file = file;
    end.line = line;
    // The parser keeps references to expanded, pos and end, so all three must outlive it. It
    // advances pos in place, which lets the check below find leftover tokens, as in "#if 1 2".
    ExprParser p(expanded, pos, end, this,
                 [](void* ctx, const Token& at, const std::string& msg) {
                     static_cast<Preprocessor*>(ctx)->fail(at.file, at.line, msg);
                 });
    std::int64_t v = p.parse();
    if (pos != expanded.size()) fail(file, line, "unexpected '" + expanded[pos].text + "' in #if expression");
    return v;
}

// ---- expressions ------------------------------------------------------------------

int ExprParser::precedence(const Token& t) {
    if (t.kind != Tok::Punct) return 0;
    static const std::map<std::string, int> prec{{"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},
                                                 {"==", 6}, {"!=", 6}, {"<", 7},  {">", 7},  {"<=", 7},
                                                 {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},
                                                 {"*", 10}, {"/", 10}, {"%", 10}};
    auto it = prec.find(t.text);
    return it == prec.end() ? 0 : it->second;
}

// The handler is expected to throw. The logic_error keeps the noreturn promise if one ever
// returns.
void ExprParser::fail(const Token& at, const std::string& msg) {
    fail_(ctx_, at, msg);
    throw std::logic_error("expression failure handler returned");
}

std::int64_t ExprParser::parse(int minPrec, bool* sawLong) { return binary(minPrec, sawLong, 0); }

// Precedence climbing: reads one operand, then folds in operators as long as they bind at least as
// tightly as minPrec. It stops without an error at anything else, so the caller must check what
// follows.
std::int64_t ExprParser::binary(int minPrec, bool* sawLong, int depth) {
    std::int64_t lhs = unary(sawLong, depth);
    for (;;) {
        const Token& op = peek();
        int p = precedence(op);
        if (p == 0 || p < minPrec) return lhs;
        ++pos_;
        // p + 1 makes operators of equal rank group to the left: in 10 - 3 - 2 the right side
        // reads just 3, giving 7, and the loop then gives 5.
        std::int64_t rhs = binary(p + 1, sawLong, depth + 1);
        const std::string& o = op.text;
        // 32-bit results, as the resource compiler's arithmetic is 32-bit.
        auto u = static_cast<std::uint32_t>(lhs), v = static_cast<std::uint32_t>(rhs);
        std::int64_t r;
        if (o == "||") r = (lhs || rhs);
        else if (o == "&&") r = (lhs && rhs);
        else if (o == "|") r = u | v;
        else if (o == "^") r = u ^ v;
        else if (o == "&") r = u & v;
        else if (o == "==") r = lhs == rhs;
        else if (o == "!=") r = lhs != rhs;
        else if (o == "<") r = lhs < rhs;
        else if (o == ">") r = lhs > rhs;
        else if (o == "<=") r = lhs <= rhs;
        else if (o == ">=") r = lhs >= rhs;
        else if (o == "<<") r = rhs >= 32 || rhs < 0 ? 0 : static_cast<std::uint32_t>(u << rhs);
        else if (o == ">>") r = rhs >= 32 || rhs < 0 ? 0 : (u >> rhs);
        else if (o == "+") r = static_cast<std::int32_t>(u + v);
        else if (o == "-") r = static_cast<std::int32_t>(u - v);
        else if (o == "*") r = static_cast<std::int32_t>(u * v);
        else {
            if (rhs == 0) fail(op, "division by zero");
            // Divided in 64 bits, so -2147483648 / -1 does not overflow; the quotient 2147483648
            // is then cut back to 32 bits as -2147483648.
            std::int64_t q = o == "/" ? lhs / rhs : lhs % rhs;
            r = static_cast<std::int32_t>(static_cast<std::uint32_t>(q));
        }
        lhs = r;
    }
}

std::int64_t ExprParser::unary(bool* sawLong, int depth) {
    // Nested parentheses and chains of signs both recurse through here, so this one check bounds
    // the stack use.
    if (depth > kMaxExprDepth) fail(peek(), "expression nested too deeply");
    const Token& t = peek();
    if (t.kind == Tok::Punct) {
        if (t.text == "-" || t.text == "+" || t.text == "~" || t.text == "!") {
            ++pos_;
            std::int64_t v = unary(sawLong, depth + 1);
            // Subtracting from unsigned zero avoids signed overflow when the value is the smallest
            // 32-bit integer.
            if (t.text == "-") return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
            if (t.text == "~") return static_cast<std::int32_t>(~static_cast<std::uint32_t>(v));
            if (t.text == "!") return !v;
            return v;
        }
        if (t.text == "(") {
            ++pos_;
            // Starts again at precedence 1, so inside parentheses | is allowed even if the
            // caller's minPrec stops before it.
            std::int64_t v = binary(1, sawLong, depth + 1);
            if (peek().kind != Tok::Punct || peek().text != ")") fail(peek(), "missing ')'");
            ++pos_;
            return v;
        }
    }
    if (t.kind == Tok::Number) {
        ++pos_;
        // Set when any operand has an L suffix and never cleared, so the caller must start it at
        // false.
        if (sawLong && t.isLong) *sawLong = true;
        return t.value;
    }
    // In #if expressions leftover names were already turned into 0, so this error concerns other
    // users of the parser.
    if (t.kind == Tok::Ident) fail(t, "undefined symbol '" + t.text + "'");
    if (t.kind == Tok::End) fail(t, "expected a number");
    fail(t, "expected a number, found '" + (t.kind == Tok::String ? std::string("string") : t.text) + "'");
}

}  // namespace kvo::rc
