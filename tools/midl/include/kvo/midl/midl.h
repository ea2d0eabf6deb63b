// kvo-midl: compiles the interface-definition subset that the modules'
// .idl files use into a type library (kvo::com::TypeLibrary, written with
// serializeTypeLibrary) and a C++ header of interface classes and GUIDs.
//
// The subset: import/importlib (system files ignored, other .idl files read
// for their declarations), interfaces with [object, uuid, dual,
// oleautomation, ...], the library block with dispinterfaces, coclasses and
// interface references, simple enums, `typedef struct tag Name;` (a C++
// type of the header's includes, by pointer, outside any library),
// #define of numbers, comments;
// cpp_quote is skipped. Anything else is an error "file:line: message".
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/com/typelib.h"

namespace kvo::midl {

class CompileError : public std::runtime_error {
public:
    CompileError(std::string file, int line, const std::string& message);
    const std::string& file() const noexcept { return file_; }
    int line() const noexcept { return line_; }
    // The message without the "file:line: " prefix.
    const std::string& message() const noexcept { return message_; }

private:
    std::string file_;
    int line_;
    std::string message_;
};

struct Options {
    // Where `import "x.idl"` looks after the importing file's own folder.
    std::vector<std::string> importDirs;
};

struct Result {
    // Present when the file has a library block.
    std::optional<kvo::com::TypeLibrary> library;
    std::string header;
    // Every file read, the input first (for the build's depfile).
    std::vector<std::string> files;
};

// Compile a file from disk, or source text under a given file name (used in
// messages and to find imports relative to it). Throws CompileError.
Result compileFile(const std::string& path, const Options& options = {});
Result compileSource(std::string_view source, const std::string& fileName, const Options& options = {});

}  // namespace kvo::midl
