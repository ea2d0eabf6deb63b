/*
 * Turns IDL source text into the lists of an IdlFile: interfaces, coclasses, enums, external
 * typedefs and the library block. Each source file gets its own Lexer, which makes tokens on
 * demand, and its own FileParser, a recursive-descent parser that reads them with one token of
 * look-ahead. An import statement calls back into Parser::importFile, which finds the file and
 * runs parse again before the importing file continues. All these runs append to the same IdlFile
 * and share one table of #define values, so what an import declares comes before the statements
 * that follow it. Syntax errors leave as a CompileError that carries file and line, and parsing
 * does not resume after one.
 */
#include "parser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace kvo::midl {

namespace {

// A Punct token is one character long, so "**" arrives as two tokens.
enum class Tok { End, Ident, Number, String, Punct };

// The line is where the token starts. For a String, text holds the body without quotes and with
// escapes resolved, so check kind before comparing text: the string ";" and the punctuation mark
// have the same text.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    int line = 0;
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 may have.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Tokenizer with one token of look-ahead and a raw mode for attribute
// arguments (uuid(...) is not made of ordinary tokens).
class Lexer {
public:
    // Holds only a view of the source, so the caller's text must outlive the Lexer. The defines
    // map is taken by reference because directive() adds to it for the other files as well.
    Lexer(std::string_view src, std::string file, std::map<std::string, long long>& defines)
        : src_(src), file_(std::move(file)), defines_(defines) {}

    [[noreturn]] void error(int line, const std::string& message) const { throw CompileError(file_, line, message); }
    const std::string& file() const { return file_; }

    // Returns a reference to the single look-ahead slot. It stays good until the next scan
    // overwrites the slot, so copy the token, or use next(), before reading further.
    const Token& peek() {
        if (!havePeek_) {
            peek_ = scan();
            havePeek_ = true;
        }
        return peek_;
    }
    // Returns a copy, so the caller can keep the token while more are read. Only the flag is
    // cleared; peek_ keeps its old contents until the next scan.
    Token next() {
        Token t = peek();
        havePeek_ = false;
        return t;
    }
    bool isPunct(char c) { return peek().kind == Tok::Punct && peek().text[0] == c; }
    bool isWord(std::string_view w) { return peek().kind == Tok::Ident && peek().text == w; }
    bool acceptPunct(char c) {
        if (!isPunct(c)) return false;
        next();
        return true;
    }
    // Reads past the character only on a match. The context completes the message, as in "expected
    // ';' after import, found 'x'", and the line is that of the token found instead.
    Token expectPunct(char c, const char* context) {
        const Token& t = peek();
        if (t.kind == Tok::End) error(t.line, std::string("unexpected end of file, expected '") + c + "' " + context);
        if (!isPunct(c)) error(t.line, std::string("expected '") + c + "' " + context + ", found '" + t.text + "'");
        return next();
    }
    Token expectIdent(const char* what) {
        const Token& t = peek();
        if (t.kind == Tok::End) error(t.line, std::string("unexpected end of file, expected ") + what);
        if (t.kind != Tok::Ident) error(t.line, std::string("expected ") + what + ", found '" + t.text + "'");
        return next();
    }
    Token expectString(const char* what) {
        const Token& t = peek();
        if (t.kind != Tok::String) error(t.line, std::string("expected a quoted ") + what);
        return next();
    }

    // After '(' has been read: the raw text up to the matching ')', split at
    // top-level commas, trimmed, string literals unquoted.
    std::vector<std::string> rawArgs(int openLine) {
        // A peeked token would already have taken the first piece of the raw text out of src_.
        // Callers must therefore consume '(' with next() and call this at once, without another
        // peek.
        if (havePeek_) error(peek_.line, "internal: raw read after look-ahead");
        std::vector<std::string> args;
        std::string cur, quotedText;
        bool quoted = false;
        int depth = 0;
        auto flush = [&] {
            // Once an argument holds a string literal, only the literal text counts and the
            // characters around it are dropped. Adjacent literals join: ("ab" "cd") gives the one
            // argument abcd.
            args.push_back(quoted ? quotedText : trim(cur));
            cur.clear();
            quotedText.clear();
            quoted = false;
        };
        while (true) {
            // Reports the line of the '(', since the end of the file says little about where the
            // missing ')' belongs.
            if (pos_ >= src_.size()) error(openLine, "unterminated '(' in attribute");
            char c = src_[pos_];
            if (c == '\n') ++line_;
            if (c == '"') {
                ++pos_;
                // Strings are read as a unit so that commas and parentheses inside them neither
                // split the argument nor change depth.
                quotedText += readStringBody(line_);
                quoted = true;
                continue;
            }
            ++pos_;
            if (c == '(') {
                // Nested parentheses stay in the argument text. In (f(a,b),c) the first comma is
                // seen at depth 1, so the result is "f(a,b)" and "c".
                ++depth;
            } else if (c == ')') {
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                flush();
                continue;
            }
            cur += c;
        }
        // An empty "()" gives no arguments at all, while a comma promises one more: (a,) gives "a"
        // and an empty second argument.
        if (quoted || !trim(cur).empty() || !args.empty()) flush();
        return args;
    }

private:
    static std::string trim(const std::string& s) {
        std::size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return {};
        std::size_t e = s.find_last_not_of(" \t\r\n");
        return s.substr(b, e - b + 1);
    }

    // Expects pos_ just after the opening quote and leaves it just after the closing one. A string
    // cannot run over a line end, so a forgotten quote is reported on its own line instead of
    // swallowing the rest of the file.
    std::string readStringBody(int startLine) {
        std::string out;
        while (true) {
            if (pos_ >= src_.size() || src_[pos_] == '\n') error(startLine, "unterminated string");
            char c = src_[pos_++];
            if (c == '"') return out;
            if (c == '\\') {
                if (pos_ >= src_.size()) error(startLine, "unterminated string");
                char e = src_[pos_++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '0': out += '\0'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case '\'': out += '\''; break;
                default: error(line_, std::string("unknown escape '\\") + e + "' in string");
                }
                continue;
            }
            out += c;
        }
    }

    // Also runs directives, so a #define takes effect when the lexer passes it on the way to the
    // next token. Blanks and comments leave atLineStart_ set, which lets an indented '#' still
    // open a directive.
    void skipSpaceAndComments() {
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                atLineStart_ = true;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
                int start = line_;
                pos_ += 2;
                while (true) {
                    if (pos_ + 1 >= src_.size()) error(start, "unterminated comment");
                    if (src_[pos_] == '*' && src_[pos_ + 1] == '/') {
                        pos_ += 2;
                        break;
                    }
                    if (src_[pos_] == '\n') ++line_;
                    ++pos_;
                }
            } else if (c == '#' && atLineStart_) {
                directive();
            } else {
                return;
            }
        }
    }

    // Preprocessor lines: #include (the platform headers stand in for the
    // system ones), #pragma are skipped; #define NAME number is kept.
    void directive() {
        int line = line_;
        std::size_t end = src_.find('\n', pos_);
        if (end == std::string_view::npos) end = src_.size();
        std::string text(src_.substr(pos_ + 1, end - pos_ - 1));
        // Stops on the newline rather than after it, so skipSpaceAndComments counts the line and
        // sets atLineStart_ for a directive on the next one.
        pos_ = end;
        std::istringstream in(text);
        std::string word;
        in >> word;
        if (word == "include" || word == "pragma") return;
        if (word == "define") {
            std::string name, value;
            in >> name;
            std::getline(in, value);
            value = trim(value);
            // Peels off any number of enclosing pairs, because parseNumber knows no parentheses:
            // "((-500))" becomes "(-500)" and then "-500".
            while (value.size() >= 2 && value.front() == '(' && value.back() == ')')
                value = trim(value.substr(1, value.size() - 2));
            long long v = 0;
            // A name without a value is refused too, since the empty text is not a number. Macros
            // with parameters fail the same way.
            if (name.empty() || !parseNumber(value, v))
                error(line, "#define must give a name a number (\"" + trim(text) + "\")");
            // A later #define of the same name replaces the value, and constants read after it see
            // the new one.
            defines_[name] = v;
            return;
        }
        error(line, "preprocessor directive #" + word + " is not supported");
    }

    // The line is taken after blanks, comments and directives are skipped, so it belongs to the
    // token itself. At the end of the source each call gives End again, with a text fit for "found
    // '...'" messages.
    Token scan() {
        skipSpaceAndComments();
        Token t;
        t.line = line_;
        if (pos_ >= src_.size()) {
            t.kind = Tok::End;
            t.text = "end of file";
            return t;
        }
        // Cleared once a real token begins, so a '#' later on the same line becomes ordinary
        // punctuation instead of a directive.
        atLineStart_ = false;
        char c = src_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t b = pos_;
            while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
                ++pos_;
            t.kind = Tok::Ident;
            t.text = std::string(src_.substr(b, pos_ - b));
            return t;
        }
        // Takes letters and dots along with digits so that "0x1F" and "10UL" stay whole. Whether
        // the text is a valid number is decided later by parseNumber, which turns down "1.5" or
        // "12ab".
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t b = pos_;
            while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.'))
                ++pos_;
            t.kind = Tok::Number;
            t.text = std::string(src_.substr(b, pos_ - b));
            return t;
        }
        if (c == '"') {
            ++pos_;
            t.kind = Tok::String;
            t.text = readStringBody(t.line);
            return t;
        }
        ++pos_;
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        return t;
    }

public:
    // Accepts decimal or 0x digits with an optional sign and L or U suffixes, and leaves out
    // untouched when it returns false. The magnitude must fit in 32 bits: "0x1F" gives 31, "-5L"
    // gives -5, and "0x100000000" is refused.
    static bool parseNumber(const std::string& text, long long& out) {
        std::string s = trim(text);
        bool neg = false;
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
            neg = s[0] == '-';
            s = trim(s.substr(1));
        }
        while (!s.empty() && (s.back() == 'L' || s.back() == 'l' || s.back() == 'U' || s.back() == 'u')) s.pop_back();
        if (s.empty()) return false;
        int base = 10;
        std::size_t i = 0;
        // The size test demands at least one character after the prefix. A bare "0x" is therefore
        // read as decimal and fails at the 'x'.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            i = 2;
        }
        unsigned long long v = 0;
        for (; i < s.size(); ++i) {
            int d;
            char ch = s[i];
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (base == 16 && ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (base == 16 && ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            else
                return false;
            // Checked before each multiplication, so v is at most 0xFFFFFFFF here and times 16
            // plus 15 cannot overflow 64 bits. The test after the loop catches a value that the
            // last digit pushed over the limit.
            if (v > 0xFFFFFFFFull) return false;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        if (v > 0xFFFFFFFFull) return false;
        out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
        return true;
    }

private:
    std::string_view src_;
    std::string file_;
    std::map<std::string, long long>& defines_;
    // Index of the next unread character. While a token is held in peek_, both pos_ and line_ are
    // already beyond it, so take positions for messages from the token.
    std::size_t pos_ = 0;
    int line_ = 1;
    bool atLineStart_ = true;
    Token peek_;
    bool havePeek_ = false;
};

// One instance parses one file. Each declaration function is entered with its keyword still in the
// look-ahead slot and consumes it itself, mostly to keep the line number.
class FileParser {
public:
    // The defines map is the one the lexer writes to, so constant() sees a #define as soon as the
    // lexer has passed it. The imported flag marks what this file declares and switches off its
    // library and importlib entries.
    FileParser(Lexer& lex, IdlFile& out, bool imported, const std::map<std::string, long long>& defines,
               std::function<void(const std::string&, int)> import)
        : lex_(lex), out_(out), imported_(imported), defines_(defines), import_(std::move(import)) {}

    void parseFile() {
        while (lex_.peek().kind != Tok::End) item(false);
    }

private:
    // Picks a declaration by peeking at its first word. Statements that take no attributes are
    // tried before '[' is read, so an import after an attribute list ends up as an unknown
    // declaration. inLibrary is passed on to be stored with the declaration.
    void item(bool inLibrary) {
        const Token& t = lex_.peek();
        if (t.kind == Tok::Punct && t.text == ";") {
            lex_.next();
            return;
        }
        if (t.kind == Tok::Ident) {
            if (t.text == "import") return importStmt(inLibrary);
            if (t.text == "importlib") return importlibStmt();
            if (t.text == "cpp_quote") return cppQuote();
            if (t.text == "midl_pragma") lex_.error(t.line, "midl_pragma is not supported");
        }
        std::vector<Attribute> attrs;
        if (lex_.isPunct('[')) attrs = attributes();
        // Peeks again because reading attributes has overwritten the slot that t refers to.
        const Token& k = lex_.peek();
        if (k.kind != Tok::Ident) {
            if (k.kind == Tok::End) lex_.error(k.line, "unexpected end of file after attributes");
            if (k.kind == Tok::Punct && k.text == "}")
                lex_.error(k.line, "unexpected '}'");
            lex_.error(k.line, "expected a declaration, found '" + k.text + "'");
        }
        if (k.text == "interface") return interfaceDecl(std::move(attrs), inLibrary, false);
        if (k.text == "dispinterface") return interfaceDecl(std::move(attrs), inLibrary, true);
        if (k.text == "coclass") return coclassDecl(std::move(attrs), inLibrary);
        if (k.text == "library") {
            if (inLibrary) lex_.error(k.line, "a library cannot contain a library");
            return libraryDecl(std::move(attrs));
        }
        if (k.text == "typedef" || k.text == "enum") return enumDecl(std::move(attrs), inLibrary);
        if (k.text == "struct" || k.text == "union" || k.text == "module" || k.text == "const")
            lex_.error(k.line, "'" + k.text + "' declarations are not supported");
        lex_.error(k.line, "unknown declaration '" + k.text + "'");
    }

    void importStmt(bool inLibrary) {
        int line = lex_.next().line;
        if (inLibrary) lex_.error(line, "import inside a library block");
        do {
            Token f = lex_.expectString("file name after import");
            // The imported file is parsed in full during this call, before the following ',' or
            // ';' is even scanned. Its declarations and #define names are thus in place for the
            // rest of this file.
            import_(f.text, f.line);
        } while (lex_.acceptPunct(','));
        lex_.expectPunct(';', "after import");
    }

    void importlibStmt() {
        lex_.next();
        lex_.expectPunct('(', "after importlib");
        Token name = lex_.expectString("type library name");
        lex_.expectPunct(')', "after the importlib name");
        lex_.expectPunct(';', "after importlib(...)");
        // In an imported file the statement is checked for syntax and then dropped; only the main
        // file's references are recorded.
        if (!imported_) out_.importLibs.push_back({name.text, lex_.file(), name.line});
    }

    void cppQuote() {
        lex_.next();
        lex_.expectPunct('(', "after cpp_quote");
        // The quoted text is checked and thrown away, so nothing of it reaches the IdlFile.
        lex_.expectString("text in cpp_quote");
        lex_.expectPunct(')', "after the cpp_quote text");
        lex_.acceptPunct(';');
    }

    // An empty "[]" gives an empty list, the same as no brackets. Names and raw arguments are
    // stored without judging whether the attribute is known or fits the declaration.
    std::vector<Attribute> attributes() {
        Token open = lex_.expectPunct('[', "to open attributes");
        std::vector<Attribute> attrs;
        if (lex_.isPunct(']')) {
            lex_.next();
            return attrs;
        }
        while (true) {
            Token name = lex_.expectIdent("an attribute name");
            Attribute a;
            a.name = name.text;
            a.line = name.line;
            if (lex_.isPunct('(')) {
                Token p = lex_.next();
                // No peek may come between reading '(' and this call, because rawArgs works on the
                // characters directly behind it. For id(0x10) it returns the single text "0x10".
                a.args = lex_.rawArgs(p.line);
            }
            attrs.push_back(std::move(a));
            if (lex_.acceptPunct(',')) {
                if (lex_.acceptPunct(']')) break;  // wizard-written lists end in a comma
                continue;
            }
            if (lex_.peek().kind == Tok::End) lex_.error(open.line, "unterminated attribute list");
            lex_.expectPunct(']', "to close the attribute list");
            break;
        }
        return attrs;
    }

    // Reads an optional leading const, a base name and any number of '*'. The base is kept as text
    // and an unknown name is accepted here. "const BSTR*" gives base "BSTR", one pointer and
    // isConst set.
    IdlType type(const char* context) {
        IdlType t;
        const Token& first = lex_.peek();
        t.line = first.line;
        if (first.kind != Tok::Ident) {
            if (first.kind == Tok::End) lex_.error(first.line, std::string("unexpected end of file in ") + context);
            lex_.error(first.line, std::string("expected a type in ") + context + ", found '" + first.text + "'");
        }
        if (lex_.isWord("const")) {
            lex_.next();
            t.isConst = true;
        }
        Token w = lex_.expectIdent("a type name");
        if (w.text == "struct" || w.text == "union" || w.text == "enum")
            lex_.error(w.line, "'" + w.text + " " + lex_.peek().text + "' as a type is not supported");
        if (w.text == "SAFEARRAY") {
            lex_.expectPunct('(', "after SAFEARRAY");
            IdlType inner = type("SAFEARRAY(...)");
            // The element's pointer count is not copied to the result. Only interface pointers may
            // have one, and for those the base name alone tells what the elements are.
            if (inner.pointers != 0 && inner.base != "IUnknown" && inner.base != "IDispatch")
                lex_.error(inner.line, "SAFEARRAY of pointers is not supported");
            lex_.expectPunct(')', "to close SAFEARRAY(...)");
            t.base = inner.base;
            t.safeArray = true;
        } else if (w.text == "unsigned" || w.text == "signed") {
            std::string sign = w.text;
            if (lex_.isWord("long") || lex_.isWord("short") || lex_.isWord("char") || lex_.isWord("int") ||
                lex_.isWord("hyper") || lex_.isWord("__int64")) {
                t.base = sign + " " + lex_.next().text;
                // "unsigned long int" and "unsigned long" name the same type, so the extra word is
                // swallowed and both give "unsigned long". Left in place, "int" would be taken for
                // the parameter name.
                if (lex_.isWord("int") && (t.base.ends_with("long") || t.base.ends_with("short"))) lex_.next();
            } else {
                t.base = sign + " int";
            }
        } else if (w.text == "long" || w.text == "short") {
            t.base = w.text;
            if (lex_.isWord("int")) lex_.next();
            if (w.text == "long" && lex_.isWord("long")) {
                lex_.next();
                // "long long" is stored as "hyper", so later code meets a single spelling of this
                // 64-bit type.
                t.base = "hyper";
            }
        } else {
            t.base = w.text;
        }
        while (lex_.acceptPunct('*')) ++t.pointers;
        return t;
    }

    void interfaceDecl(std::vector<Attribute> attrs, bool inLibrary, bool dispinterface) {
        Token kw = lex_.next();
        Token name = lex_.expectIdent(dispinterface ? "a dispinterface name" : "an interface name");
        if (lex_.acceptPunct(';')) {
            // Attributes belong to the full declaration; here they would have no IdlInterface to
            // be stored in.
            if (!attrs.empty()) lex_.error(name.line, "a forward reference takes no attributes");
            IdlDecl d;
            d.kind = IdlDecl::Kind::Forward;
            d.forwardName = name.text;
            d.forwardDispinterface = dispinterface;
            pushDecl(d, inLibrary, kw.line);
            return;
        }
        IdlInterface itf;
        itf.attrs = std::move(attrs);
        itf.name = name.text;
        itf.line = kw.line;
        itf.dispinterface = dispinterface;
        if (!dispinterface) {
            // A dispinterface has no base clause, but an ordinary interface must name one. The
            // name is not looked up here.
            if (!lex_.acceptPunct(':')) lex_.error(name.line, "interface " + name.text + " needs a base interface");
            itf.base = lex_.expectIdent("a base interface name").text;
        }
        Token open = lex_.expectPunct('{', dispinterface ? "to open the dispinterface" : "to open the interface");
        if (dispinterface) {
            dispBody(itf, open.line);
        } else {
            while (!lex_.acceptPunct('}')) {
                // Tested in the loop so that a missing '}' is reported at the opening brace, not
                // as a bad method at the end of the file.
                if (lex_.peek().kind == Tok::End)
                    lex_.error(open.line, "unterminated interface " + itf.name + " (missing '}')");
                itf.methods.push_back(method("interface " + itf.name));
            }
        }
        lex_.acceptPunct(';');
        out_.interfaces.push_back(std::move(itf));
        IdlDecl d;
        d.kind = IdlDecl::Kind::Interface;
        // The per-kind vectors hold the bodies, while decls keeps the order of the source across
        // kinds. An index is stored because pointers into a vector break when it grows.
        d.index = out_.interfaces.size() - 1;
        pushDecl(d, inLibrary, kw.line);
    }

    // A section label applies until the next one, and sections may repeat or come in either order.
    // A member ahead of the first label is an error, because nothing tells whether it is a
    // property or a method.
    void dispBody(IdlInterface& itf, int openLine) {
        enum { None, Props, Methods } section = None;
        while (!lex_.acceptPunct('}')) {
            const Token& t = lex_.peek();
            if (t.kind == Tok::End) lex_.error(openLine, "unterminated dispinterface " + itf.name + " (missing '}')");
            if (t.kind == Tok::Ident && (t.text == "properties" || t.text == "methods")) {
                section = t.text == "properties" ? Props : Methods;
                lex_.next();
                // Still allowed to use t: next() leaves the slot's contents alone, and this
                // message is built before expectPunct scans again.
                lex_.expectPunct(':', ("after " + t.text).c_str());
                continue;
            }
            if (t.kind == Tok::Ident && t.text == "interface")
                lex_.error(t.line, "a dispinterface built from an interface is not supported");
            if (section == None) lex_.error(t.line, "expected 'properties:' or 'methods:' in dispinterface");
            if (section == Methods) {
                itf.methods.push_back(method("dispinterface " + itf.name));
            } else {
                IdlProperty p;
                if (lex_.isPunct('[')) p.attrs = attributes();
                p.type = type("a property");
                p.line = p.type.line;
                p.name = lex_.expectIdent("a property name").text;
                lex_.expectPunct(';', "after the property");
                itf.properties.push_back(std::move(p));
            }
        }
    }

    // The where text serves error messages only. The built-up strings are temporaries that live
    // until the end of the full call, which is long enough for the const char* parameters.
    IdlMethod method(const std::string& where) {
        IdlMethod m;
        if (lex_.isPunct('[')) m.attrs = attributes();
        m.result = type(("a method of " + where).c_str());
        m.line = m.result.line;
        m.name = lex_.expectIdent("a method name").text;
        lex_.expectPunct('(', ("after method name " + m.name).c_str());
        bool done = false;
        if (lex_.isWord("void")) {
            // "(void)" is an empty list; "void* p" is a parameter.
            Token v = lex_.next();
            if (lex_.isPunct(')')) {
                done = true;
            } else {
                // With "void" already consumed and only one token of look-ahead, type() can no
                // longer be used, so this parameter is assembled by hand. It has no attributes,
                // since those would have put '[' before "void".
                IdlParam p;
                p.type.base = "void";
                p.type.line = v.line;
                while (lex_.acceptPunct('*')) ++p.type.pointers;
                p.line = v.line;
                p.name = lex_.expectIdent("a parameter name").text;
                m.params.push_back(std::move(p));
                // A comma means more parameters for the general loop below; without one the list
                // must close. For (void* p, long n) p is read here and n in the loop.
                done = !lex_.acceptPunct(',');
            }
        }
        if (!done && !lex_.isPunct(')')) {
            do {
                IdlParam p;
                if (lex_.isPunct('[')) p.attrs = attributes();
                p.type = type(("the parameters of " + m.name).c_str());
                p.line = p.type.line;
                p.name = lex_.expectIdent("a parameter name").text;
                // Caught here to give a clear message; otherwise the '[' would be reported as a
                // missing ')'.
                if (lex_.isPunct('[')) lex_.error(p.line, "array parameters are not supported");
                m.params.push_back(std::move(p));
            } while (lex_.acceptPunct(','));
        }
        lex_.expectPunct(')', ("to close the parameters of " + m.name).c_str());
        lex_.expectPunct(';', ("after method " + m.name).c_str());
        return m;
    }

    void coclassDecl(std::vector<Attribute> attrs, bool inLibrary) {
        Token kw = lex_.next();
        IdlCoclass c;
        c.attrs = std::move(attrs);
        c.name = lex_.expectIdent("a coclass name").text;
        c.line = kw.line;
        Token open = lex_.expectPunct('{', "to open the coclass");
        while (!lex_.acceptPunct('}')) {
            if (lex_.peek().kind == Tok::End) lex_.error(open.line, "unterminated coclass " + c.name + " (missing '}')");
            IdlCoclassEntry e;
            if (lex_.isPunct('[')) e.attrs = attributes();
            Token k = lex_.expectIdent("'interface' or 'dispinterface'");
            if (k.text != "interface" && k.text != "dispinterface")
                lex_.error(k.line, "expected 'interface' or 'dispinterface' in coclass, found '" + k.text + "'");
            // Entries hold only a name and the keyword used. Whether such an interface exists, and
            // whether its kind matches, is not checked here.
            e.dispinterface = k.text == "dispinterface";
            e.line = k.line;
            e.name = lex_.expectIdent("an interface name").text;
            lex_.expectPunct(';', "after the coclass entry");
            c.entries.push_back(std::move(e));
        }
        lex_.acceptPunct(';');
        out_.coclasses.push_back(std::move(c));
        IdlDecl d;
        d.kind = IdlDecl::Kind::Coclass;
        d.index = out_.coclasses.size() - 1;
        pushDecl(d, inLibrary, kw.line);
    }

    void libraryDecl(std::vector<Attribute> attrs) {
        Token kw = lex_.next();
        if (imported_) {
            // An imported file's library contributes its declarations only.
            lex_.expectIdent("a library name");
            Token open = lex_.expectPunct('{', "to open the library");
            while (!lex_.acceptPunct('}')) {
                if (lex_.peek().kind == Tok::End) lex_.error(open.line, "unterminated library (missing '}')");
                // Passing false keeps these declarations out of the importing file's own library.
                // The attributes and name are dropped, and out_.library stays free for the main
                // file.
                item(false);
            }
            lex_.acceptPunct(';');
            return;
        }
        if (out_.library) lex_.error(kw.line, "a second library block");
        auto lib = std::make_unique<IdlLibrary>();
        lib->attrs = std::move(attrs);
        lib->name = lex_.expectIdent("a library name").text;
        lib->line = kw.line;
        lib->file = lex_.file();
        // Stored before the body is read, so a second library block anywhere later in the file is
        // refused by the test above.
        out_.library = std::move(lib);
        Token open = lex_.expectPunct('{', "to open the library");
        while (!lex_.acceptPunct('}')) {
            if (lex_.peek().kind == Tok::End)
                lex_.error(open.line, "unterminated library " + out_.library->name + " (missing '}')");
            item(true);
        }
        lex_.acceptPunct(';');
    }

    // Handles "enum Name {...};" and "typedef [attrs] enum tag {...} Name;". Attributes may stand
    // before or after typedef, and both sets are joined in that order.
    void enumDecl(std::vector<Attribute> attrs, bool inLibrary) {
        Token kw = lex_.next();
        bool isTypedef = kw.text == "typedef";
        if (isTypedef) {
            if (lex_.isPunct('[')) {
                auto more = attributes();
                attrs.insert(attrs.end(), more.begin(), more.end());
            }
            Token e = lex_.expectIdent("'enum' after typedef");
            if (e.text == "struct" || e.text == "class") return externalTypedef(attrs, e);
            if (e.text != "enum")
                lex_.error(e.line, "only 'typedef enum', 'typedef struct' and 'typedef class' are supported, not 'typedef " +
                                       e.text + "'");
        }
        IdlEnum en;
        en.attrs = std::move(attrs);
        en.line = kw.line;
        std::string tag;
        if (lex_.peek().kind == Tok::Ident) tag = lex_.next().text;
        Token open = lex_.expectPunct('{', "to open the enum");
        long long next = 0;
        while (!lex_.acceptPunct('}')) {
            if (lex_.peek().kind == Tok::End) lex_.error(open.line, "unterminated enum (missing '}')");
            IdlEnumerator m;
            Token n = lex_.expectIdent("an enumerator name");
            m.name = n.text;
            m.line = n.line;
            if (lex_.acceptPunct('=')) m.value = constant(n.line);
            else m.value = next;
            // An enumerator without a value follows its predecessor: { A, B = 10, C } gives 0, 10
            // and 11.
            next = m.value + 1;
            en.members.push_back(std::move(m));
            // After a comma the loop head may meet '}' directly, so a trailing comma is accepted.
            // Without a comma the closing brace has to follow.
            if (!lex_.acceptPunct(',')) {
                lex_.expectPunct('}', "after the last enumerator");
                break;
            }
        }
        if (isTypedef) {
            // The name after the body wins and the tag, if there was one, is forgotten.
            en.name = lex_.expectIdent("the typedef name of the enum").text;
        } else {
            en.name = tag;
            if (tag.empty()) lex_.error(kw.line, "an enum needs a name");
        }
        lex_.expectPunct(';', "after the enum");
        out_.enums.push_back(std::move(en));
        IdlDecl d;
        d.kind = IdlDecl::Kind::Enum;
        d.index = out_.enums.size() - 1;
        pushDecl(d, inLibrary, kw.line);
    }

    // `typedef struct tag Name;` without a body: a type the header's
    // includes define, usable only through pointers.
    void externalTypedef(const std::vector<Attribute>& attrs, const Token& kind) {
        if (!attrs.empty()) lex_.error(attrs.front().line, "attributes on 'typedef " + kind.text + "' are not supported");
        IdlExternalType t;
        t.isClass = kind.text == "class";
        t.tag = lex_.expectIdent(("a " + kind.text + " name").c_str()).text;
        if (lex_.isPunct('{')) lex_.error(kind.line, "'typedef " + kind.text + "' with a body is not supported");
        t.name = lex_.expectIdent("the typedef name").text;
        lex_.expectPunct(';', "after the typedef");
        // These types go into externalTypes only and get no entry in decls, so they carry their
        // own file, line and imported mark.
        t.imported = imported_;
        t.file = lex_.file();
        t.line = kind.line;
        out_.externalTypes.push_back(std::move(t));
    }

    // A number, a #define'd name or a stock dispatch identifier; '-' allowed.
    long long constant(int line) {
        // The lexer gives '-' as a token of its own, so the sign is taken here and applied at the
        // end, to names as well as numbers.
        bool neg = lex_.acceptPunct('-');
        Token t = lex_.next();
        long long v = 0;
        if (t.kind == Tok::Number) {
            if (!Lexer::parseNumber(t.text, v)) lex_.error(t.line, "bad number '" + t.text + "'");
        } else if (t.kind == Tok::Ident) {
            // A #define is looked up first, so a source file can override a stock identifier of
            // the same name.
            auto d = defines_.find(t.text);
            auto s = stockDispids().find(t.text);
            if (d != defines_.end()) v = d->second;
            else if (s != stockDispids().end()) v = s->second;
            else lex_.error(t.line, "unknown constant '" + t.text + "'");
        } else {
            lex_.error(line, "expected a number, found '" + t.text + "'");
        }
        return neg ? -v : v;
    }

    // Stamps the origin on a declaration. Call it after the body has been stored, since index must
    // already point at an existing element.
    void pushDecl(IdlDecl d, bool inLibrary, int line) {
        d.inLibrary = inLibrary;
        d.imported = imported_;
        d.file = lex_.file();
        d.line = line;
        out_.decls.push_back(std::move(d));
    }

    Lexer& lex_;
    IdlFile& out_;
    bool imported_;
    const std::map<std::string, long long>& defines_;
    std::function<void(const std::string&, int)> import_;
};

std::string readWholeFile(const std::string& path) {
    // Binary mode passes the bytes on unchanged; the '\r' of a Windows line end then counts as
    // white space in the lexer.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Stock dispatch identifiers that control interfaces name (olectl.h).
const std::map<std::string, long long>& stockDispids() {
    // Built on the first call and shared afterwards, so the returned reference and its iterators
    // stay valid for the rest of the run.
    static const std::map<std::string, long long> m = {
        {"DISPID_UNKNOWN", -1},        {"DISPID_VALUE", 0},          {"DISPID_PROPERTYPUT", -3},
        {"DISPID_NEWENUM", -4},        {"DISPID_EVALUATE", -5},      {"DISPID_AUTOSIZE", -500},
        {"DISPID_BACKCOLOR", -501},    {"DISPID_BACKSTYLE", -502},   {"DISPID_BORDERCOLOR", -503},
        {"DISPID_BORDERSTYLE", -504},  {"DISPID_BORDERWIDTH", -505}, {"DISPID_DRAWMODE", -507},
        {"DISPID_DRAWSTYLE", -508},    {"DISPID_DRAWWIDTH", -509},   {"DISPID_FILLCOLOR", -510},
        {"DISPID_FILLSTYLE", -511},    {"DISPID_FONT", -512},        {"DISPID_FORECOLOR", -513},
        {"DISPID_ENABLED", -514},      {"DISPID_HWND", -515},        {"DISPID_TABSTOP", -516},
        {"DISPID_TEXT", -517},         {"DISPID_CAPTION", -518},     {"DISPID_BORDERVISIBLE", -519},
        {"DISPID_APPEARANCE", -520},   {"DISPID_REFRESH", -550},     {"DISPID_DOCLICK", -551},
        {"DISPID_ABOUTBOX", -552},     {"DISPID_CLICK", -600},       {"DISPID_DBLCLICK", -601},
        {"DISPID_KEYDOWN", -602},      {"DISPID_KEYPRESS", -603},    {"DISPID_KEYUP", -604},
        {"DISPID_MOUSEDOWN", -605},    {"DISPID_MOUSEMOVE", -606},   {"DISPID_MOUSEUP", -607},
        {"DISPID_ERROREVENT", -608},
    };
    return m;
}

// The base class is built first and copies file into the text; only then is file moved into file_.
// The result reads "a.idl:12: error: ...", while message_ keeps the bare message.
CompileError::CompileError(std::string file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + message),
      file_(std::move(file)),
      line_(line),
      message_(message) {}

bool isSystemImport(std::string_view name) {
    static const char* const names[] = {"oaidl.idl", "ocidl.idl", "objidl.idl", "unknwn.idl", "wtypes.idl",
                                        "oleidl.idl", "servprov.idl", "urlmon.idl", "msxml.idl", "docobj.idl",
                                        "mshtml.idl", "atliface.idl", "wtypesbase.idl", "propidl.idl"};
    // Only the last path component counts and case is ignored, so "sdk/OAIdl.idl" matches as well.
    // The names in the table must stay lower case for this to work.
    std::string n = lower(std::filesystem::path(std::string(name)).filename().string());
    return std::any_of(std::begin(names), std::end(names), [&](const char* s) { return n == s; });
}

void Parser::parse(std::string_view source, const std::string& path, IdlFile& out, bool imported) {
    // Recorded before parsing starts, so a file precedes the files it imports in the list, and
    // importFile can already find it there while it is being read.
    out.files.push_back(path);
    Lexer lex(source, path, defines_);
    // The callback passes this file's own path, so a nested import is searched for relative to the
    // file that names it, not the main one.
    FileParser fp(lex, out, imported, defines_,
                  [&](const std::string& name, int line) { importFile(name, path, line, out); });
    fp.parseFile();
}

void Parser::importFile(const std::string& name, const std::string& fromPath, int line, IdlFile& out) {
    if (isSystemImport(name)) return;
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    // The importing file's directory comes first, then the import directories in the order given.
    // The first regular file found wins, so a local copy hides one from a later directory.
    candidates.push_back(fs::path(fromPath).parent_path() / name);
    for (const std::string& dir : options_.importDirs) candidates.push_back(fs::path(dir) / name);
    for (const fs::path& c : candidates) {
        // With an error_code, a candidate that does not exist or cannot be examined is passed over
        // instead of throwing.
        std::error_code ec;
        if (!fs::is_regular_file(c, ec)) continue;
        std::string canonical = fs::weakly_canonical(c, ec).string();
        // Must come before the "read already" test. A file still being parsed is in out.files too,
        // so a cycle would otherwise be skipped silently. If b imports c and c imports b, the
        // stack holds b and c and the error points at the import in c.
        if (std::find(importStack_.begin(), importStack_.end(), canonical) != importStack_.end())
            throw CompileError(fromPath, line, "import of \"" + name + "\" is circular");
        if (std::find(out.files.begin(), out.files.end(), c.string()) != out.files.end()) return;  // read already
        std::string text = readWholeFile(c.string());
        importStack_.push_back(canonical);
        // The flag is true for the whole nested run, including files that this one imports in
        // turn.
        parse(text, c.string(), out, true);
        importStack_.pop_back();
        // Added after the nested parse, so deeper headers come first: if b.idl imports c.idl, the
        // order is "c_h.h" and then "b_h.h". System imports return early and add nothing.
        out.importedHeaders.push_back(c.stem().string() + "_h.h");
        return;
    }
    throw CompileError(fromPath, line, "cannot find imported file \"" + name + "\"");
}

}  // namespace kvo::midl
