// kvo-rc: compiles a resource script into a resource image (see
// kvo/win/resource.h for the image layout) and emits it as C++ source that
// places the image in the module's ".kvo_rsrc" section and registers it.
//
// The script language is the usual resource-script subset: #include,
// #define (object-like), #undef, #if/#ifdef/#ifndef/#elif/#else/#endif with
// defined() and C operators, #pragma code_page, LANGUAGE, STRINGTABLE,
// DIALOG/DIALOGEX with CONTROL and the short control forms, MENU, ACCELERATORS,
// ICON/BITMAP/CURSOR/TYPELIB/REGISTRY and other file resources, inline data
// (RCDATA, DLGINIT, user types), TEXTINCLUDE/DESIGNINFO (skipped) and
// VERSIONINFO (skipped with a warning). Scripts are UTF-8. Included .h and
// .c files contribute only their preprocessor directives.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::rc {

// "file:line: message".
class CompileError : public std::runtime_error {
public:
    CompileError(std::string file, int line, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + message),
          file_(std::move(file)),
          line_(line),
          message_(message) {}
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    std::string file_;
    int line_;
    std::string message_;
};

struct Options {
    std::vector<std::filesystem::path> includeDirs;
    // Extra object-like macros (-D NAME=value); an empty value defines 1.
    std::map<std::string, std::string> defines;
    // Off for untrusted scripts (the fuzzer): #include and file resources
    // are then errors instead of file reads.
    bool allowFileAccess = true;
    // Code page of narrow-string escapes such as "\xB0" until a
    // #pragma code_page says otherwise.
    unsigned defaultCodePage = 1250;
};

struct Result {
    std::vector<std::byte> image;
    std::vector<std::string> warnings;                  // "file:line: message"
    std::vector<std::filesystem::path> dependencies;    // every file read
};

// Throws CompileError.
Result compileFile(const std::filesystem::path& script, const Options& options = {});
// `fileName` names the text in messages; relative file references resolve
// against its folder.
Result compileText(std::string_view text, const std::string& fileName, const Options& options = {});

// C++ source that embeds `image` in the ".kvo_rsrc" section and registers it
// with the platform at static construction. `origin` goes into a comment.
std::string emitCpp(std::span<const std::byte> image, std::string_view origin);

}  // namespace kvo::rc
