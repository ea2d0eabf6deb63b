// CTavraProperty: what the module's three property controls add to the
// framework's detector controls (BaseT), between it and the final class T.
//
// - Configurations: bound, the device's and the channel's own; unbound,
//   the ones stored with the method, the channel's record picked by the
//   stored index (none for an index the records do not have).
// - "HW Status" (role 3) is always shown and usable. Unbound, it shows the
//   stored read-only configuration, captioned with the connection the
//   stored user configuration names.
// - The audit: T's OnMethodChanged compares AuditedParts and writes each
//   message through AuditSink into the device's message log (kind 13).
#pragma once

#include <memory>
#include <utility>

#include "SDKDialogs.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraPropertyTools.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"

template <class T, class BaseT>
class ATL_NO_VTABLE CTavraProperty : public BaseT {
public:
    using Base = BaseT;
    using Layer = CTavraProperty;
    // The message kind of the method-change audit.
    static constexpr long kAuditKind = 13;

    CTavraRWConfig* GetRWConfig() { return dynamic_cast<CTavraRWConfig*>(Base::GetRWConfig()); }
    CTavraROConfig* GetROConfig() { return dynamic_cast<CTavraROConfig*>(Base::GetROConfig()); }

    CSubDeviceRWConfig* GetSubDeviceRWConfig() {
        if (!this->m_bFakeConfig && this->m_pSubDevice) return this->m_pSubDevice->GetSubDeviceRWConfig();
        return GetStoredSubDeviceRWConfig();
    }
    CSubDeviceROConfig* GetSubDeviceROConfig() {
        if (!this->m_bFakeConfig && this->m_pSubDevice) return this->m_pSubDevice->GetSubDeviceROConfig();
        return GetStoredSubDeviceROConfig();
    }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        return GetTavraSubDeviceRWRecord(GetRWConfig(), Kind(), this->m_nSubDeviceIndex);
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        return GetTavraSubDeviceRORecord(GetROConfig(), Kind(), this->m_nSubDeviceIndex);
    }

    // The rate the station sets is the channels' rate: the channel sample
    // rate the pages show (and snap to the instrument's list) follows it,
    // or the pages' next load would put the old rate back.
    HRESULT SetRate(DOUBLE Value) override {
        auto* common = this->m_pMethod ? dynamic_cast<CTavraCommonDetectorMethod*>(this->m_pMethod->GetCommon()) : nullptr;
        if (common && Value >= 0.0 && Value <= 65535.0) common->m_ConfigPars.wChannelRate = static_cast<WORD>(Value + 0.5);
        return Base::SetRate(Value);
    }

    bool IsControlVisible(int role) override { return role == 3 ? true : Base::IsControlVisible(role); }
    bool IsControlEnabled(int role) override { return role == 3 ? true : Base::IsControlEnabled(role); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID == 0 && uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
            LOWORD(wParam) == this->GetControlId(3) && static_cast<T*>(this)->IsControlVisible(3)) {
            lResult = ShowHardwareConfig();
            return TRUE;
        }
        return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    // Bound: the framework's dialog of the device's configuration. Unbound:
    // the stored one, shown only (nothing is taken back).
    LRESULT ShowHardwareConfig() {
        if (this->m_pDevice) return Base::ShowHardwareConfig();
        return this->ShowStoredHardwareConfig(T::kSource, GetTavraConnectionCaption(this->m_pRWConfig.get()));
    }

protected:
    // The common parts of the method as last handed over and as edited;
    // without a bound channel the audit is reported and has nothing to say.
    std::pair<const CTavraCommonDetectorMethod*, const CTavraCommonDetectorMethod*> AuditedParts(LPCTSTR source) {
        if (!this->m_pSubDevice) {
            KvoAssertFailed(source, __LINE__, L"GetSubDevice()");
            return {nullptr, nullptr};
        }
        if (!this->m_pOldMethod || !this->m_pMethod) return {nullptr, nullptr};
        return {dynamic_cast<const CTavraCommonDetectorMethod*>(this->m_pOldMethod->GetCommon()),
                dynamic_cast<const CTavraCommonDetectorMethod*>(this->m_pMethod->GetCommon())};
    }
    // Each audit message goes to the bound channel's device, once, in order.
    TavraAuditSink AuditSink() {
        CDevice* device = this->m_pSubDevice ? this->m_pSubDevice->GetDevice() : nullptr;
        return [device](UINT, const CString& text) {
            if (device) device->ReportDeviceMessage(kAuditKind, text);
        };
    }

private:
    static const CLSID& Kind() { return *T::kKind; }
};
