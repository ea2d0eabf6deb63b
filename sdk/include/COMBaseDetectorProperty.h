// COMBaseDetectorProperty: the detector layer of the property control. The
// station reads and sets the range and sample rate of the method being
// edited, asks for the bipolar flag and names the detector, which the
// control shows in its name item (300). Bound, the control edits the
// device's shared common part (index 1), so a rate set through one bound
// detector control is the rate every bound control of the device shows.
//
// The detector entries are the IDetectorProperty entries of the channel
// kinds; the spectral kind (IPDAProperty) keeps them as plain virtual
// operations that nothing offers to the station. The control keeps no event
// table: the four event entries are not offered.
//
// Template arguments as COMBaseProperty's, then the module's internal name
// and the kind's number (141 channel kinds, 144 the spectral kind), which
// none of the operations reads; last the property control it sits on, the
// family-A COMBaseProperty unless a family-B detector names
// kvo::sdk::familyb::COMBaseProperty (familyb/COMBaseDetectorProperty.h).
#pragma once

#include "COMBaseProperty.h"
#include "CommonDetectorMethod.h"
#include "DetectorSpecificMethod.h"

namespace kvo::sdk::property {

// The name item and the texts of the detector controls' captions.
inline constexpr UINT kDetectorNameItem = 300;
inline constexpr UINT kDetectorNameFormat = 2000;      // "Detector: %s"
inline constexpr UINT kDetectorSubject = 131;
inline constexpr UINT kDetectorKindCaption = 8347;

}  // namespace kvo::sdk::property

template <class T, class Itf, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName, int nKind,
          class PropertyBaseT = COMBaseProperty<T, Itf, PoolMethod, plibid, pclsid, pclsidSubDevice>>
class ATL_NO_VTABLE COMBaseDetectorProperty : public PropertyBaseT {
public:
    using PropertyBase = PropertyBaseT;

    COMBaseDetectorProperty() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    ~COMBaseDetectorProperty() override { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }

    // The pool method takes the device's shared common part before the
    // binding shows anything, so the pages already read the shared rate.
    HRESULT put_Device(LONG DevNo, LONG Channel, BYTE* Data) override {
        SDK_PROLOGUE
        CSubDevice* sub = this->FindSubDevice(DevNo, Channel);
        if (this->m_pMethod) this->m_pMethod->AttachToDevice(kvo::sdk::property::kSharedCommonIndex, sub);
        return PropertyBase::put_Device(DevNo, Channel, Data);
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }

    // ---- the detector entries --------------------------------------------------------
    // They override IDetectorProperty's entries and are new virtual operations
    // beside IPDAProperty: one template cannot mark them `override` for the
    // one and not the other, so clang's check of unmarked overrides is off for
    // these entries alone.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif

    // The pages are saved first, so a range typed but not yet taken counts.
    virtual HRESULT GetRange(DOUBLE* Value) {
        SDK_PROLOGUE
        return ReadValue(Value, Specific(), &CDetectorSpecificMethod::m_dRange, true);
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
    // Stored as given: the instrument's scale is the method check's concern.
    virtual HRESULT SetRange(DOUBLE Value) {
        SDK_PROLOGUE
        return WriteValue(Specific(), &CDetectorSpecificMethod::m_dRange, Value);
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
    // The rate as the method holds it (the pages are not saved first).
    virtual HRESULT GetRate(DOUBLE* Value) {
        SDK_PROLOGUE
        return ReadValue(Value, Common(), &CCommonDetectorMethod::m_dRate, false);
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
    virtual HRESULT SetRate(DOUBLE Value) {
        SDK_PROLOGUE
        return WriteValue(Common(), &CCommonDetectorMethod::m_dRate, Value);
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
    virtual HRESULT GetBipolar(SHORT* Value) {
        SDK_PROLOGUE
        if (!Value) return ReportNullValue();
        *Value = 1;
        return S_OK;
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
    virtual HRESULT SetBipolar(SHORT /*Value*/) {
        SDK_PROLOGUE
        return S_OK;
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
    virtual HRESULT GetEventsSize(LONG* /*Events*/) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    virtual HRESULT SetEventsSize(LONG /*Events*/) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    virtual HRESULT GetEvent(LONG /*RowNo*/, LONG* /*Event*/, DOUBLE* /*Value*/, LONG* /*Pin*/, LONG* /*Output*/,
                             BSTR* /*Command*/, BSTR* /*Param*/) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    virtual HRESULT SetEvent(LONG /*RowNo*/, LONG /*Event*/, DOUBLE /*Value*/, LONG /*Pin*/, BYTE /*Output*/) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    virtual HRESULT SetDetectorName(BSTR Name) {
        SDK_PROLOGUE
        return NameDetector(Name);
        SDK_EPILOGUE(L"COMBaseDetectorProperty")
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    // ---- captions ------------------------------------------------------------------------

    // Roles 1, 2, 3 and 7 name the kind (the subject); role 6 is the device
    // caption with the kind. Other roles keep the text they came with.
    void GetControlText(int role, CString& text) override {
        this->CaptionText(role, text, kvo::sdk::property::kDetectorSubject, kvo::sdk::property::kDetectorKindCaption);
    }

    // Shows the name in item 300 (once the window exists) and lays the
    // controls out again.
    virtual void OnDetectorNameChanged() {
        if (this->m_hWnd) {
            HWND item = ::GetDlgItem(this->m_hWnd, static_cast<int>(kvo::sdk::property::kDetectorNameItem));
            CString pattern;
            if (item && pattern.LoadString(kvo::sdk::property::kDetectorNameFormat)) {
                CString caption;
                caption.Format(pattern, static_cast<LPCTSTR>(m_strDetectorName));
                ::SetWindowTextW(item, caption);
            }
        }
        this->LayoutControls();
    }

    CString m_strDetectorName;

protected:
    HRESULT NameDetector(BSTR Name) {
        m_strDetectorName = Name ? Name : L"";
        OnDetectorNameChanged();
        return S_OK;
    }

private:
    static HRESULT ReportNullValue() {
        KvoAssertFailed(L"COMBaseDetectorProperty", __LINE__, L"Value");
        return E_INVALIDARG;
    }
    template <class Part>
    HRESULT ReadValue(DOUBLE* Value, Part* part, double Part::*field, bool savePagesFirst) {
        if (!Value) return ReportNullValue();
        if (!part) return E_INVALIDARG;
        if (savePagesFirst) this->UpdateData(TRUE);
        *Value = part->*field;
        return S_OK;
    }
    // The value stays in the method also when the pages cannot show it.
    template <class Part>
    HRESULT WriteValue(Part* part, double Part::*field, DOUBLE value) {
        if (!part) return E_INVALIDARG;
        part->*field = value;
        return this->UpdateData(FALSE) ? S_OK : E_FAIL;
    }
    CDetectorSpecificMethod* Specific() {
        return this->m_pMethod ? dynamic_cast<CDetectorSpecificMethod*>(this->m_pMethod->GetSpecific()) : nullptr;
    }
    CCommonDetectorMethod* Common() {
        return this->m_pMethod ? dynamic_cast<CCommonDetectorMethod*>(this->m_pMethod->GetCommon()) : nullptr;
    }
};
