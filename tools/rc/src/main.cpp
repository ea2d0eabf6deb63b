// kvo-rc: the resource compiler.
//
//   kvo-rc [-I dir]... [-D NAME[=value]]... -o out.cpp [--image out.bin]
//          [--depfile out.d] script.rc
#include <fstream>
#include <iostream>

#include "kvo/rc/compiler.h"
#include "kvo/win/resource.h"

namespace {

// Reads the command line, compiles the script once and writes up to three files from that one
// result: C++ source, raw image and depfile. The depfile comes last, so it is written only after
// the requested outputs succeeded. A wrong command line ends with status 2, a failed compile or
// write with 1. Outputs go through writeIfChanged, which leaves a file with equal content
// untouched.
int usage() {
    std::cerr << "usage: kvo-rc [-I dir]... [-D NAME[=value]]... -o out.cpp [--image out.bin] [--depfile out.d] "
                 "script.rc\n";
    return 2;
}

// Writes only when the content changed, so dependants do not rebuild.
bool writeIfChanged(const std::string& path, const std::string& content) {
    {
        // The inner block closes this stream before the same path is opened for truncation below.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == content) return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

std::string depEscape(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == ' ' || c == '#') r.push_back('\\');
        if (c == '$') r.push_back('$');
        r.push_back(c);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    kvo::rc::Options options;
    std::string output, imageOut, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves the loop index past it, so it is
        // not parsed again. Returns false when the option came last.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-o") {
            if (!value(output)) return usage();
        } else if (a == "--image") {
            if (!value(imageOut)) return usage();
        } else if (a == "--depfile") {
            if (!value(depfile)) return usage();
        } else if (a == "-I" || a == "-D") {
            if (!value(v)) return usage();
            if (a == "-I") options.includeDirs.emplace_back(v);
            else {
                auto eq = v.find('=');
                // Splits at the first =, so A=b=c defines A as b=c. Without one, substr gets npos
                // and takes the whole name, and the empty value stands for 1. A repeated name
                // keeps the last value.
                options.defines[v.substr(0, eq)] = eq == std::string::npos ? "" : v.substr(eq + 1);
            }
        } else if (a.size() > 2 && a.rfind("-I", 0) == 0) {
            // Joined form such as -Iinc. The bare option was matched earlier, so at least one
            // character follows.
            options.includeDirs.emplace_back(a.substr(2));
        } else if (a.size() > 2 && a.rfind("-D", 0) == 0) {
            v = a.substr(2);
            auto eq = v.find('=');
            options.defines[v.substr(0, eq)] = eq == std::string::npos ? "" : v.substr(eq + 1);
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "kvo-rc: unknown option " << a << "\n";
            return usage();
        } else if (script.empty()) {
            script = a;
        } else {
            return usage();
        }
    }
    // Either output is enough, but a depfile alone is not, since its rule needs a target.
    if (script.empty() || (output.empty() && imageOut.empty())) return usage();

    kvo::rc::Result result;
    try {
        result = kvo::rc::compileFile(script, options);
    } catch (const kvo::rc::CompileError& e) {
        // Built from the parts because what() has no "error:" between the line and the message.
        std::cerr << e.file() << ":" << e.line() << ": error: " << e.message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << script << ": error: " << e.what() << "\n";
        return 1;
    }
    for (const auto& w : result.warnings) std::cerr << w << "\n";

    if (!output.empty() && !writeIfChanged(output, kvo::rc::emitCpp(result.image, script))) {
        std::cerr << "kvo-rc: cannot write " << output << "\n";
        return 1;
    }
    if (!imageOut.empty()) {
        // The explicit length keeps zero bytes in the image.
        std::string bytes(reinterpret_cast<const char*>(result.image.data()), result.image.size());
        if (!writeIfChanged(imageOut, bytes)) {
            std::cerr << "kvo-rc: cannot write " << imageOut << "\n";
            return 1;
        }
    }
    if (!depfile.empty()) {
        // The dependencies start with the script itself.
        std::string d = depEscape(output.empty() ? imageOut : output) + ":";
        // Each dependency goes on its own continued line, as in "out.cpp: \", then "  script.rc
        // \", then "  app.ico".
        for (const auto& p : result.dependencies) d += " \\\n  " + depEscape(p.string());
        d += "\n";
        if (!writeIfChanged(depfile, d)) {
            std::cerr << "kvo-rc: cannot write " << depfile << "\n";
            return 1;
        }
    }
    return 0;
}
