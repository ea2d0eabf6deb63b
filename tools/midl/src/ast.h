// Syntax tree of an .idl file as the parser reads it; the builder turns it
// into a type library and the header writer into C++.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kvo::midl {

struct Attribute {
    std::string name;
    std::vector<std::string> args;  // string literals unquoted, numbers and names as written
    int line = 0;
};

struct IdlType {
    std::string base;  // "long", "unsigned long", "BSTR", "IFoo", ...
    int pointers = 0;
    bool safeArray = false;  // SAFEARRAY(base) followed by `pointers` stars
    bool isConst = false;
    int line = 0;
};

struct IdlParam {
    std::vector<Attribute> attrs;
    IdlType type;
    std::string name;
    int line = 0;
};

struct IdlMethod {
    std::vector<Attribute> attrs;
    IdlType result;
    std::string name;
    std::vector<IdlParam> params;
    int line = 0;
};

struct IdlProperty {
    std::vector<Attribute> attrs;
    IdlType type;
    std::string name;
    int line = 0;
};

struct IdlInterface {
    std::vector<Attribute> attrs;
    std::string name;
    std::string base;  // empty for a dispinterface
    bool dispinterface = false;
    std::vector<IdlMethod> methods;
    std::vector<IdlProperty> properties;  // dispinterface "properties:"
    int line = 0;
};

struct IdlCoclassEntry {
    std::vector<Attribute> attrs;
    std::string name;
    bool dispinterface = false;
    int line = 0;
};

struct IdlCoclass {
    std::vector<Attribute> attrs;
    std::string name;
    std::vector<IdlCoclassEntry> entries;
    int line = 0;
};

struct IdlEnumerator {
    std::string name;
    long long value = 0;
    int line = 0;
};

struct IdlEnum {
    std::vector<Attribute> attrs;
    std::string name;
    std::vector<IdlEnumerator> members;
    int line = 0;
};

// `typedef struct tag Name;` / `typedef class tag Name;`: a C++ type that
// only the header knows (records of the host's own headers passed by
// pointer). Such types have no type-library form, so an interface that
// uses them stays out of every library.
struct IdlExternalType {
    std::string tag;
    std::string name;
    bool isClass = false;
    bool imported = false;
    std::string file;
    int line = 0;
};

// A declaration in source order. Forward references (`interface IFoo;`)
// are kept so that a library block can pull the interface in.
struct IdlDecl {
    enum class Kind { Interface, Coclass, Enum, Forward };
    Kind kind = Kind::Interface;
    std::size_t index = 0;  // into the file's vector of that kind
    std::string forwardName;
    bool forwardDispinterface = false;
    bool inLibrary = false;
    bool imported = false;  // read from an imported file
    std::string file;
    int line = 0;
};

struct IdlLibrary {
    std::vector<Attribute> attrs;
    std::string name;
    std::string file;
    int line = 0;
};

struct IdlFile {
    std::string path;
    std::vector<IdlInterface> interfaces;
    std::vector<IdlCoclass> coclasses;
    std::vector<IdlEnum> enums;
    std::vector<IdlExternalType> externalTypes;
    std::vector<IdlDecl> decls;
    std::unique_ptr<IdlLibrary> library;
    std::vector<std::string> importedHeaders;  // "<stem>_h.h" of each non-system import
    struct ImportLib {
        std::string name;  // as written in importlib("...")
        std::string file;  // the .idl that names it
        int line = 0;
    };
    std::vector<ImportLib> importLibs;
    std::vector<std::string> files;            // every file read
};

}  // namespace kvo::midl
