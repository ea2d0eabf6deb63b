// Reads .idl text into the syntax tree, following imports.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ast.h"
#include "kvo/midl/midl.h"

namespace kvo::midl {

class Parser {
public:
    explicit Parser(const Options& options) : options_(options) {}

    // Parses `source` as the file `path` into `out`. Imported files add
    // their declarations marked as imported.
    void parse(std::string_view source, const std::string& path, IdlFile& out, bool imported = false);

    // Numbers from #define, usable where the subset takes a number.
    const std::map<std::string, long long>& defines() const { return defines_; }

private:
    void importFile(const std::string& name, const std::string& fromPath, int line, IdlFile& out);

    const Options& options_;
    std::map<std::string, long long> defines_;
    std::vector<std::string> importStack_;
};

// True for the system .idl files whose declarations the platform headers
// already provide (oaidl.idl, ocidl.idl, ...): importing them adds nothing.
bool isSystemImport(std::string_view name);

// Stock dispatch identifiers that control interfaces name (DISPID_BACKCOLOR, ...).
const std::map<std::string, long long>& stockDispids();

}  // namespace kvo::midl
