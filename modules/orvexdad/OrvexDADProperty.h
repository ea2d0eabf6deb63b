// COrvexDADProperty: what the module's two property controls add to the
// framework's detector controls (BaseT), between it and the final class T:
// the OrvexDAD configurations and the channel's records inside them (bound,
// the device's at the channel's number; unbound, the ones stored with the
// method at the stored index), and the "HW Status" button of a control that
// is not bound to a device; and the channel of the change audit: each text
// goes to the bound device's operator messages (kind 13), a shared setting's
// only from the subdevice that speaks for the instrument. T names its kind
// (kKind, a subdevice class identifier) and its assertion source (kSource).
// Window thread.
#pragma once

#include <memory>
#include <vector>

#include "OrvexDADClassIds.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorMethodChanges.h"
#include "orvexdad_audit_ids.h"

template <class T, class BaseT>
class ATL_NO_VTABLE COrvexDADProperty : public BaseT {
public:
    using Base = BaseT;

    COrvexDADRWConfig* GetRWConfig() { return dynamic_cast<COrvexDADRWConfig*>(Base::GetRWConfig()); }
    COrvexDADROConfig* GetROConfig() { return dynamic_cast<COrvexDADROConfig*>(Base::GetROConfig()); }

    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    // The stored index comes from a method file: one the records do not
    // have gives no record.
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        COrvexDADRWConfig* config = GetRWConfig();
        if (!config) return nullptr;
        if (IsDetector()) return Record(config->m_OrvexDAD_DetectorConfig);
        return Record(config->m_OrvexDAD_PDADetectorConfig);
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        COrvexDADROConfig* config = GetROConfig();
        if (!config) return nullptr;
        if (IsDetector()) return Record(config->m_OrvexDAD_DetectorConfig);
        return Record(config->m_OrvexDAD_PDADetectorConfig);
    }

    // "HW Status" also answers without a device: the stored configuration.
    bool IsControlVisible(int role) override { return role == 3 ? true : Base::IsControlVisible(role); }
    bool IsControlEnabled(int role) override { return role == 3 ? true : Base::IsControlEnabled(role); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID == 0 && uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
            LOWORD(wParam) == this->GetControlId(3)) {
            lResult = ShowHardwareConfig();
            return TRUE;
        }
        return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    // Bound: the framework's dialog of the device's configuration. Unbound:
    // the configuration stored with the method, on the configured serial
    // line ("COM1 (57600bd)"), shown only.
    LRESULT ShowHardwareConfig() {
        if (this->m_pDevice) return Base::ShowHardwareConfig();
        return this->InFrame([&]() -> HRESULT {
            if (!this->m_pROConfig) {
                KvoAssertFailed(T::kSource, __LINE__, L"m_pROConfig");
                return E_FAIL;
            }
            if (!this->m_pRWConfig) {
                KvoAssertFailed(T::kSource, __LINE__, L"m_pRWConfig");
                return E_FAIL;
            }
            IControlModuleFactory* factory = this->Factory();
            CWnd* parent = this->m_hWnd ? CWnd::FromHandle(this->m_hWnd) : nullptr;
            std::unique_ptr<CROConfigDlg> pDlg(factory ? factory->CreateROConfigDlg(nullptr, parent) : nullptr);
            if (!pDlg.get()) {
                KvoAssertFailed(T::kSource, __LINE__, L"pDlg.get()");
                return E_FAIL;
            }
            pDlg->SetConnectionText(ConnectionText(GetRWConfig()));
            if (!pDlg->m_pConfig) pDlg->m_pConfig = factory->CreateROConfig(nullptr);
            if (pDlg->m_pConfig) *pDlg->m_pConfig = *this->m_pROConfig;
            pDlg->DoModal();
            return S_OK;
        });
    }

    // The configured serial line as the hardware dialog names it.
    static CString ConnectionText(const COrvexDADRWConfig* config) {
        CString text;
        if (config)
            text.Format(L"COM%d (%ubd)", config->m_SerialPipeConfig.GetPortIndex() + 1,
                        static_cast<unsigned>(config->m_SerialPipeConfig.m_nBaudRate));
        return text;
    }

protected:
    // The message kind of the station's operator messages.
    static constexpr long kMessageKind = 13;

    // The audit of the method as it was against the method as it is: both
    // sides' shared and Specific parts handed to `record` with the bound
    // device's message sink. A missing part or device is reported and
    // nothing is recorded (the base calls the audit only when bound).
    template <class Specific, class Record>
    void AuditChanges(Record&& record) {
        CDevice* device = this->m_pSubDevice ? this->m_pSubDevice->GetDevice() : nullptr;
        if (!device) {
            KvoAssertFailed(T::kSource, __LINE__, L"GetSubDevice()");
            return;
        }
        const auto* fromCommon = CommonOf<COrvexDADCommonDetectorMethod>(this->m_pOldMethod.get());
        const auto* toCommon = CommonOf<COrvexDADCommonDetectorMethod>(this->m_pMethod.get());
        const auto* fromSpecific = SpecificOf<Specific>(this->m_pOldMethod.get());
        const auto* toSpecific = SpecificOf<Specific>(this->m_pMethod.get());
        if (!fromCommon || !toCommon || !fromSpecific || !toSpecific) {
            KvoAssertFailed(T::kSource, __LINE__, L"pMethod");
            return;
        }
        record(*fromCommon, *fromSpecific, *toCommon, *toSpecific, DeviceMessages(device));
    }
    // The channels share the device's common part, so every control bound to
    // it sees a shared setting change: only the subdevice that speaks for the
    // instrument reports those, each control its own part (range, slice).
    OrvexDADMethodChangeSink DeviceMessages(CDevice* device) {
        const bool speaksForInstrument = this->GetSubDeviceFlag();
        return [device, speaksForInstrument](UINT id, const CString& text) {
            if (!speaksForInstrument && IsSharedSettingChange(id)) return;
            device->ReportDeviceMessage(kMessageKind, text);
        };
    }
    static bool IsSharedSettingChange(UINT id) {
        switch (id) {
        case IDS_ORVEXDAD_CHG_RATE:
        case IDS_ORVEXDAD_CHG_TIME_CONST:
        case IDS_ORVEXDAD_CHG_WAVELENGTH:
        case IDS_ORVEXDAD_CHG_LAMP_STATE:
        case IDS_ORVEXDAD_CHG_AUTOZERO: return true;
        default: return false;
        }
    }
    // The shared and the kind's part of a pool method; null when missing or of another class.
    template <class P>
    static const P* CommonOf(const CBasePoolMethod* method) {
        return method ? dynamic_cast<const P*>(method->GetCommon()) : nullptr;
    }
    template <class P>
    static const P* SpecificOf(const CBasePoolMethod* method) {
        return method ? dynamic_cast<const P*>(method->GetSpecific()) : nullptr;
    }

private:
    static bool IsDetector() { return IsEqualGUID(*T::kKind, ORVEXDAD_CLSID_DETECTOR); }
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = this->GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
