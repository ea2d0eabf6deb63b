// The interface and class ids of the in-process test server that the COM
// tests load through the registry.
#pragma once

#include "objbase.h"
#include "oleauto.h"

struct ITestWidget : public IUnknown {
    virtual HRESULT GetValue(LONG* value) = 0;
    // Objects of this server alive right now (lets a test see the library's
    // own state, and that a reload starts afresh).
    virtual HRESULT GetLiveObjects(LONG* count) = 0;

protected:
    ~ITestWidget() = default;
};
KVO_INTERFACE_IID(ITestWidget, "{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F01}");

// A dual interface answered through the type library.
struct ITestDual : public IDispatch {
    virtual HRESULT Answer(LONG* value) = 0;

protected:
    ~ITestDual() = default;
};
KVO_INTERFACE_IID(ITestDual, "{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F04}");

inline constexpr CLSID CLSID_TestWidget = kvo::com::guidLiteral("{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F02}");
inline constexpr wchar_t kTestWidgetProgId[] = L"Kvo.TestWidget.1";
inline constexpr GUID LIBID_KvoTestServerLib = kvo::com::guidLiteral("{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F03}");
