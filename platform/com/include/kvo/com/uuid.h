// Interface identifiers attached to interface classes.
//
// There is no __declspec(uuid) here: an interface gets its IID through a
// specialisation of kvo::com::InterfaceIid, written with KVO_INTERFACE_IID at
// global namespace scope right after the interface is declared. Templates
// (CComPtr, CComQIPtr, interface maps, IUnknown::QueryInterface<Q>) then ask
// kvo::com::uuid_of<Q>().
#pragma once

#include <type_traits>

#include "kvo/win/guid.h"

namespace kvo::com {

namespace detail {
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "bad hex digit in interface identifier";  // a compile error in constant evaluation
}
}  // namespace detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) at compile time.
template <std::size_t N>
consteval GUID guidLiteral(const char (&text)[N]) {
    std::size_t len = N - 1;
    std::size_t at = 0;
    if (len == 38) {
        if (text[0] != '{' || text[37] != '}') throw "interface identifier needs braces on both sides";
        at = 1;
    } else if (len != 36) {
        throw "interface identifier has the wrong length";
    }
    auto read = [&](int digits) {
        unsigned long long v = 0;
        for (int i = 0; i < digits; ++i) v = v * 16 + static_cast<unsigned>(detail::hexDigit(text[at++]));
        return v;
    };
    auto dash = [&]() {
        if (text[at++] != '-') throw "interface identifier lacks a dash";
    };
    GUID g{};
    g.Data1 = static_cast<DWORD>(read(8));
    dash();
    g.Data2 = static_cast<WORD>(read(4));
    dash();
    g.Data3 = static_cast<WORD>(read(4));
    dash();
    g.Data4[0] = static_cast<BYTE>(read(2));
    g.Data4[1] = static_cast<BYTE>(read(2));
    dash();
    for (int i = 2; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(read(2));
    return g;
}

// Specialised per interface; the primary template has no IID on purpose so
// that asking for an interface without one fails to compile.
template <class T>
struct InterfaceIid;

template <class T>
inline const IID& uuid_of() {
    return InterfaceIid<std::remove_cv_t<T>>::value();
}

}  // namespace kvo::com

// Attach an IID given as text: KVO_INTERFACE_IID(IFoo, "{...}").
#define KVO_INTERFACE_IID(Interface, text)                                          \
    template <>                                                                     \
    struct kvo::com::InterfaceIid<Interface> {                                      \
        static constexpr GUID iid = kvo::com::guidLiteral(text);                    \
        static const IID& value() { return iid; }                                   \
    }

// Attach an IID that already exists as an object (IID_IUnknown and friends).
#define KVO_INTERFACE_IID_OBJECT(Interface, iidObject)          \
    template <>                                                 \
    struct kvo::com::InterfaceIid<Interface> {                  \
        static constexpr const IID& iid = iidObject;            \
        static const IID& value() { return iid; }               \
    }

// __uuidof(Type) names an object with static storage, so that &__uuidof(T)
// can be a template argument (CComQIPtr, connection-point maps) as it can
// with the compiler extension it stands in for. Types only, no expressions.
#ifndef __uuidof
#define __uuidof(Type) kvo::com::InterfaceIid<Type>::iid
#endif
