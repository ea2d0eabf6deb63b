// Tokens and the preprocessor of kvo-rc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvo/rc/compiler.h"

namespace kvo::rc {

enum class Tok {
    Ident,
    Number,
    String,
    Punct,  // text holds one or two characters: , | & ^ + - * / % ( ) ~ ! { } < > << >> && || == != <= >=
    End,
};

struct Token {
    Tok kind = Tok::End;
    std::string text;      // identifier, punctuation; raw source for numbers
    std::int64_t value = 0;
    bool isLong = false;   // number written with an L suffix (inline data: 32-bit)
    std::wstring str;      // decoded string value
    bool wide = false;     // L"..."
    unsigned codePage = 0; // code page in effect for a narrow string
    int file = 0;
    int line = 0;
};

// Reads the script and what it includes, runs the directives and hands
// back the tokens of the active, non-header lines with macros expanded.
class Preprocessor {
public:
    Preprocessor(const Options& options, std::vector<std::string>& fileNames,
                 std::vector<std::filesystem::path>& dependencies);

    void runFile(const std::filesystem::path& path);
    void runText(std::string_view text, const std::string& fileName);

    std::vector<Token>& tokens() { return out_; }
    const std::filesystem::path& folderOf(int file) const { return folders_.at(static_cast<std::size_t>(file)); }

    // Resolves a file named in the script (relative to the naming script's
    // folder, then the include folders; path components case-insensitively
    // as a last resort). Empty when not found.
    std::filesystem::path resolve(const std::string& name, int fromFile) const;

    const std::string& fileName(int file) const { return fileNames_.at(static_cast<std::size_t>(file)); }
    [[noreturn]] void fail(int file, int line, const std::string& msg) const;

private:
    struct Macro {
        std::vector<Token> body;
        bool functionLike = false;
    };
    struct Cond {
        bool active;       // lines here are processed
        bool taken;        // some branch of this #if was taken
        bool sawElse;
        bool parentActive;
        int line;
    };

    void run(std::string_view text, const std::string& displayName, const std::filesystem::path& folder,
             bool directivesOnly, int depth);
    void directive(std::string_view line, int file, int lineNo, bool& active, std::vector<Cond>& conds,
                   int depth, const std::filesystem::path& folder);
    std::vector<Token> lex(std::string_view line, int file, int lineNo);
    void expandInto(Token t, std::vector<Token>& out, std::set<std::string>& active, int depth);
    std::vector<Token> expandLine(std::vector<Token> in);
    std::int64_t evalCondition(std::vector<Token> toks, int file, int line);
    void define(const std::string& name, std::string_view bodyText, bool functionLike, int file, int line);

    const Options& options_;
    std::vector<std::string>& fileNames_;
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path>& dependencies_;
    const Macro* findMacro(const std::string& name) const;
    static const std::map<std::string, Macro>& builtinMacros();

    // The script's own macros; builtins are shared by every run and only
    // hidden by #undef.
    std::map<std::string, Macro> macros_;
    std::set<std::string> undefinedBuiltins_;
    std::vector<Token> out_;
    unsigned codePage_;
};

// Integer expressions over a token range (C precedence). Used by #if and by
// the statement parser.
class ExprParser {
public:
    using Fail = void (*)(void* ctx, const Token& at, const std::string& msg);
    ExprParser(const std::vector<Token>& toks, std::size_t& pos, const Token& endToken, void* ctx, Fail fail)
        : toks_(toks), pos_(pos), end_(endToken), ctx_(ctx), fail_(fail) {}

    // Binary operators with precedence >= minPrec; `|` has precedence 3, so
    // minPrec 4 stops before it (style lists split on `|` themselves).
    std::int64_t parse(int minPrec = 1, bool* sawLong = nullptr);
    static int precedence(const Token& t);

private:
    const Token& peek() const { return pos_ < toks_.size() ? toks_[pos_] : end_; }
    std::int64_t unary(bool* sawLong, int depth);
    std::int64_t binary(int minPrec, bool* sawLong, int depth);
    [[noreturn]] void fail(const Token& at, const std::string& msg);

    const std::vector<Token>& toks_;
    std::size_t& pos_;
    const Token& end_;
    void* ctx_;
    Fail fail_;
};

// Names resource scripts may use without defining them (styles, dialog
// command ids, languages, resource type numbers).
const std::map<std::string, std::int64_t>& builtinSymbols();

}  // namespace kvo::rc
