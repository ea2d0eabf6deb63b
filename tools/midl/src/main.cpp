// kvo-midl: the build-time interface compiler.
//
//   kvo-midl [-I dir]... [--tlb out.tlb] [--header out_h.h] [--depfile out.d] input.idl
//
// Outputs are written to a temporary name and renamed, so an interrupted
// build never leaves half a file that looks up to date.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kvo/midl/midl.h"

namespace {

// Exit code 2 marks a bad command line; a failed compile or write exits with 1.
int usage() {
    std::cerr << "usage: kvo-midl [-I dir]... [--tlb file] [--header file] [--depfile file] input.idl\n";
    return 2;
}

// The temporary sits beside the target, which keeps the rename inside one directory. Failures to
// open, write or rename come back as false, and main words the message.
bool writeFile(const std::string& path, const void* data, std::size_t size) {
    std::string tmp = path + ".tmp";
    {
        // The inner block ends the stream's life, so the file is flushed and closed before it is
        // renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// Make-style rule; spaces in paths are escaped.
std::string depPath(const std::string& p) {
    // Make compares names as text, so the path is made absolute and "." and ".." are folded away.
    std::string abs = std::filesystem::absolute(p).lexically_normal().string();
    std::string out;
    for (char c : abs) {
        if (c == ' ' || c == '#') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    kvo::midl::Options options;
    std::string input, tlb, header, depfile;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i past the value it takes, so the loop does not read it again as an option or
        // input. False means the option came last.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "-I") {
            std::string d;
            if (!value(d)) return usage();
            options.importDirs.push_back(d);
        } else if (a.rfind("-I", 0) == 0) {
            // The exact "-I" test comes first, so something is left to keep here: "-Iinc" gives
            // "inc".
            options.importDirs.push_back(a.substr(2));
        } else if (a == "--tlb") {
            if (!value(tlb)) return usage();
        } else if (a == "--header") {
            if (!value(header)) return usage();
        } else if (a == "--depfile") {
            if (!value(depfile)) return usage();
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "kvo-midl: unknown option " << a << "\n";
            return usage();
        } else if (input.empty()) {
            input = a;
        } else {
            return usage();
        }
    }
    if (input.empty()) return usage();

    try {
        // Compilation finishes before the first output is opened, so a CompileError leaves earlier
        // outputs as they were.
        kvo::midl::Result r = kvo::midl::compileFile(input, options);
        if (!tlb.empty()) {
            if (!r.library) {
                std::cerr << input << ": error: no library block, so there is no type library to write\n";
                return 1;
            }
            std::vector<std::uint8_t> bytes = kvo::com::serializeTypeLibrary(*r.library);
            if (!writeFile(tlb, bytes.data(), bytes.size())) {
                std::cerr << "kvo-midl: cannot write " << tlb << "\n";
                return 1;
            }
        }
        if (!header.empty() && !writeFile(header, r.header.data(), r.header.size())) {
            std::cerr << "kvo-midl: cannot write " << header << "\n";
            return 1;
        }
        if (!depfile.empty()) {
            std::string rule;
            // The type library is the target when both outputs were asked for. The rule is written
            // last, once those outputs are in place, and reads like "/w/a.tlb: /w/x.idl /w/y.idl".
            rule += depPath(!tlb.empty() ? tlb : header) + ":";
            for (const std::string& f : r.files) rule += " " + depPath(f);
            rule += "\n";
            if (!writeFile(depfile, rule.data(), rule.size())) {
                std::cerr << "kvo-midl: cannot write " << depfile << "\n";
                return 1;
            }
        }
    } catch (const kvo::midl::CompileError& e) {
        // The text already starts with file, line and "error:". This handler must precede the next
        // one, because CompileError is itself a std::exception.
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << input << ": error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
