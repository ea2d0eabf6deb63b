// The module's application object as the SDK runtime sees it. Each module
// derives its application from CCtrlApp; the runtime answers for the module
// whose framework state is current on the calling thread (module entries
// switch to their own state; the runtime switches before it calls module
// code on its own threads).
//
// So far the application holds the module's demo setting. Demo mode is a
// per-module setting: the station switches it per module object, and a
// module whose setting is already on must not be touched again when another
// module is switched.
#pragma once

#include <atomic>

#include "kvo/mfc/winapp.h"
#include "kvo/win/types.h"

class KVO_API CCtrlApp : public CWinApp {
public:
    explicit CCtrlApp(LPCTSTR lpszAppName = nullptr);
    ~CCtrlApp() override;

    LONG GetDemoValue() const { return m_nDemoMode.load(std::memory_order_acquire); }
    void SetDemoValue(LONG value) { m_nDemoMode.store(value, std::memory_order_release); }

private:
    std::atomic<LONG> m_nDemoMode{0};
};

// The application of the current module, or null when the current state
// has none (the host's own code, or a module without a CCtrlApp).
KVO_API CCtrlApp* GetCtrlApp();

// Demo mode of the current module: 0 off, any other value on (the station
// passes 1 or 2). Without an application GetDemoMode answers 0 and
// SetDemoMode reports an assertion and changes nothing.
KVO_API LONG GetDemoMode();
KVO_API void SetDemoMode(LONG value);
// True when no command may reach an instrument.
KVO_API bool IsDemoMode();
