// The guard frame of the COM operations that a module does not implement:
// whatever escapes them is reported with the operation's qualified name and
// the operation answers E_FAIL, so that no exception crosses the COM border.
//
//     HRESULT ReleaseStop(long DevNo, long ChannelNo) override {
//         COM_GUARD_BEGIN
//         return E_NOTIMPL;
//         COM_GUARD_END
//     }
//
// The reports go to the base runtime's assertion report with the source
// "COMFunctionGuard" and the expression "false"; the caught object's type is
// named as the compiler demangles it.
#pragma once

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "kvo/mfc/module_state.h"
#include "kvo/win/cstring.h"
#include "kvo/win/exception.h"
#include "kvobase.h"

namespace kvo::sdk {

// "ns::Class<A, B>::Method" from a compiler's function signature text
// (__PRETTY_FUNCTION__): the return type and the parameter list are dropped,
// and a template's parameter names are replaced by the arguments of the
// "[with P = A; ...]" (GCC) or "[P = A, ...]" (Clang) list, so that the name
// of a template's operation carries its full argument list.
inline std::string qualifiedFunctionName(std::string_view pretty) {
    // Split off the template-argument bindings.
    std::string_view bindings;
    if (!pretty.empty() && pretty.back() == ']') {
        int depth = 0;
        for (std::size_t i = pretty.size(); i-- > 0;) {
            char c = pretty[i];
            if (c == ']') ++depth;
            else if (c == '[' && --depth == 0) {
                bindings = pretty.substr(i + 1, pretty.size() - i - 2);
                pretty = pretty.substr(0, i);
                while (!pretty.empty() && pretty.back() == ' ') pretty.remove_suffix(1);
                break;
            }
        }
    }
    // Drop the trailing qualifiers and the parameter list.
    std::size_t close = pretty.rfind(')');
    if (close != std::string_view::npos) {
        int depth = 0;
        for (std::size_t i = close + 1; i-- > 0;) {
            char c = pretty[i];
            if (c == ')') ++depth;
            else if (c == '(' && --depth == 0) {
                pretty = pretty.substr(0, i);
                break;
            }
        }
    }
    // Drop the return type: everything before the last blank outside <>.
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        char c = pretty[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == ' ' && angle == 0) start = i + 1;
    }
    std::string name(pretty.substr(start));
    if (bindings.empty()) return name;

    bool gnu = bindings.rfind("with ", 0) == 0;
    if (gnu) bindings.remove_prefix(5);
    const char separator = gnu ? ';' : ',';
    struct Binding {
        std::string param, value;
    };
    std::vector<Binding> list;
    int depth = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= bindings.size(); ++i) {
        char c = i < bindings.size() ? bindings[i] : separator;
        if (c == '<' || c == '(' || c == '[') ++depth;
        else if ((c == '>' || c == ')' || c == ']') && depth > 0) --depth;
        else if (c == separator && depth == 0) {
            std::string_view item = bindings.substr(from, i - from);
            while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
            std::size_t eq = item.find(" = ");
            if (eq != std::string_view::npos) {
                std::string_view decl = item.substr(0, eq);
                std::size_t word = decl.find_last_of(" *&");
                list.push_back({std::string(word == std::string_view::npos ? decl : decl.substr(word + 1)),
                                std::string(item.substr(eq + 3))});
            }
            from = i + 1;
        }
    }
    // Replace whole identifiers inside the template argument lists.
    std::string out;
    auto isIdent = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    angle = 0;
    for (std::size_t i = 0; i < name.size();) {
        char c = name[i];
        if (angle > 0 && isIdent(c) && (i == 0 || !isIdent(name[i - 1]))) {
            std::size_t j = i;
            while (j < name.size() && isIdent(name[j])) ++j;
            std::string word = name.substr(i, j - i);
            const Binding* hit = nullptr;
            for (const Binding& b : list)
                if (b.param == word) hit = &b;
            out += hit ? hit->value : word;
            i = j;
            continue;
        }
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        out += c;
        ++i;
    }
    return out;
}

// The demangled name of a type as the C++ runtime names it.
inline std::string demangledTypeName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}

}  // namespace kvo::sdk

class COMFunctionGuard {
public:
    // `function` is the compiler's signature text of the guarded operation
    // (__PRETTY_FUNCTION__, a static string); its qualified form is worked
    // out only when something has to be reported.
    explicit COMFunctionGuard(const char* function) : m_pszFunction(function) {}
    COMFunctionGuard(const COMFunctionGuard&) = delete;
    COMFunctionGuard& operator=(const COMFunctionGuard&) = delete;

    CString GetFunctionName() const {
        return CString(kvo::sdk::qualifiedFunctionName(m_pszFunction ? m_pszFunction : "").c_str());
    }

    static void ReportStdException(const COMFunctionGuard& guard, const std::exception& e) {
        CString text;
        text.Format(L"Unexpected exception caught on COM interface border. Function: %s. Type: %S. Message: %S.",
                    static_cast<LPCTSTR>(guard.GetFunctionName()), kvo::sdk::demangledTypeName(typeid(e)).c_str(),
                    e.what());
        KvoAssertFailed(L"COMFunctionGuard", 34, L"false", text);
    }

    // Frees the exception after the report.
    static void ReportMfcException(const COMFunctionGuard& guard, CException* e) {
        wchar_t message[1024] = {};
        std::string type = "CException";
        if (e) {
            e->GetErrorMessage(message, 1024, nullptr);
            type = kvo::sdk::demangledTypeName(typeid(*e));
        }
        CString text;
        text.Format(L"Unexpected exception caught on COM interface border. Function: %s. Type: %S. Message: %s.",
                    static_cast<LPCTSTR>(guard.GetFunctionName()), type.c_str(), message);
        KvoAssertFailed(L"COMFunctionGuard", 43, L"false", text);
        if (e) e->Delete();
    }

    static void ReportUnknownException(const COMFunctionGuard& guard) {
        CString text;
        text.Format(L"Unexpected exception caught on COM interface border. Function: %s.",
                    static_cast<LPCTSTR>(guard.GetFunctionName()));
        KvoAssertFailed(L"COMFunctionGuard", 51, L"false", text);
    }

    const char* m_pszFunction;
};

// The guard frame. The module's own state is entered inside the try block,
// so it is left again before a report runs. A thread being cancelled is let
// through: swallowing its unwind would abort the process.
#define COM_GUARD_BEGIN                                          \
    COMFunctionGuard _kvoComGuard(__PRETTY_FUNCTION__);          \
    try {                                                        \
        AFX_MANAGE_STATE(AfxGetStaticModuleState());

#define COM_GUARD_END                                            \
    }                                                            \
    catch (abi::__forced_unwind&) {                              \
        throw;                                                   \
    }                                                            \
    catch (const std::exception& _kvoStdException) {             \
        COMFunctionGuard::ReportStdException(_kvoComGuard, _kvoStdException); \
        return E_FAIL;                                           \
    }                                                            \
    catch (CException * _kvoMfcException) {                      \
        COMFunctionGuard::ReportMfcException(_kvoComGuard, _kvoMfcException); \
        return E_FAIL;                                           \
    }                                                            \
    catch (...) {                                                \
        COMFunctionGuard::ReportUnknownException(_kvoComGuard);  \
        return E_FAIL;                                           \
    }
