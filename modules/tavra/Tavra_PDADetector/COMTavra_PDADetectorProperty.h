// COMTavra_PDADetectorProperty: the PDA's method editor with its one page,
// on a tab sheet at least 700 pixels wide, the width its spectrum table needs. Like the Detector's control it
// shows the stored read-only configuration when unbound; when a bound
// control hands out a changed method, the changed spectrum settings are
// written to the device's message log.
#pragma once

#include "COMPDADetectorProperty.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"
#include "TavraProperty.h"
#include "Tavra_PDADetectorPage1.h"

class ATL_NO_VTABLE COMTavra_PDADetectorProperty
    : public CTavraProperty<COMTavra_PDADetectorProperty,
                            COMPDADetectorProperty<COMTavra_PDADetectorProperty, CTavra_PDADetectorPoolMethod,
                                                   &LIBID_LibVakuTavra, &CLSID_CclsTavra_PDADetectorProperty,
                                                   &CLSID_CclsTavra_PDADetector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"Tavra_PDADetector\\COMTavra_PDADetectorProperty";
    static constexpr int kMinSheetWidth = 700;
    static constexpr const CLSID* kKind = &CLSID_CclsTavra_PDADetector;
    DECLARE_NO_REGISTRY()

    bool CreatePages() override {
        AddPage(new CTavra_PDADetectorPage1<COMTavra_PDADetectorProperty>(this, m_pMethod.get()));
        return true;
    }

    void InitControls() override {
        Base::InitControls();
        WidenTavraDialogItem(m_hWnd, static_cast<int>(kvo::sdk::property::kTabControlId), kMinSheetWidth);
    }
    // The property control prepares its window itself, without the
    // composite control's first update: the sheet is widened when the
    // window is made, and again after each resize (which moves the sheet's
    // edge with the control's).
    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        HWND hWnd = Base::CreateControlWindow(hWndParent, rcPos);
        if (hWnd) InitControls();
        return hWnd;
    }
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        const BOOL handled = Layer::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        if (uMsg == WM_SIZE && dwMsgMapID == 0) InitControls();
        return handled;
    }

    void OnMethodChanged() override {
        auto [before, after] = AuditedParts(kSource);
        if (!before || !after) return;
        AuditPDADetectorMethodChange(*before, *after, AuditSink());
    }
};
