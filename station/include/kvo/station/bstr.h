// A BSTR the station owns for one call: handed in as it is, or handed out
// (`out()`) for the module to fill; freed when it goes. Used on the
// station's main thread.
#pragma once

#include <string>

#include <oleauto.h>

namespace kvo::station {

class Bstr {
public:
    explicit Bstr(const std::wstring& text = L"") : m_b(SysAllocString(text.c_str())) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_b; }
    BSTR* out() {
        SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }

private:
    BSTR m_b;
};

}  // namespace kvo::station
