// The property-control tests' module: the runtime's test device model
// (detector and spectral channels of an indivisible device) behind the
// executable's application, with pool methods of the framework's detector
// parts, states whose busy condition a test sets, a protocol that plays the
// instrument's method, a scripted hardware-configuration dialog, two method
// pages (range, rate) and a page that asks for no tab, and the three
// property control classes the framework templates make of them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "COMDigitalDetectorProperty.h"
#include "COMPDADetectorProperty.h"
#include "CommonDetectorMethod.h"
#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "GenericPage.h"
#include "StateBase.h"
#include "frame_fixture.h"
#include "kvo/base/assert.h"
#include "model_fixture.h"
#include "propctl_ids.h"

namespace proptest {

using kvo::sdk::test::CLSID_FakeDetector;
using kvo::sdk::test::CLSID_FakePDA;

KVO_DEFINE_GUID(LIBID_PropTest, 0x4b6e1d20, 0x7c31, 0x4e55, 0x8a, 0x10, 0x3f, 0x52, 0x61, 0x0d, 0x90, 0x01);
KVO_DEFINE_GUID(CLSID_PropDetector, 0x4b6e1d20, 0x7c31, 0x4e55, 0x8a, 0x10, 0x3f, 0x52, 0x61, 0x0d, 0x90, 0x02);
KVO_DEFINE_GUID(CLSID_PropPDA, 0x4b6e1d20, 0x7c31, 0x4e55, 0x8a, 0x10, 0x3f, 0x52, 0x61, 0x0d, 0x90, 0x03);
inline constexpr TCHAR kszInternalName[] = L"PropTest";

// The method of both kinds: a rate shared through the device, a range of
// the channel's own.
class CPropPool : public CDetectorPoolMethod<CCommonDetectorMethod, CDetectorSpecificMethod> {
public:
    CPropPool() : CDetectorPoolMethod(TRUE) {}
    LPCTSTR GetClassName() const override { return L"CPropPool"; }
    double range() const { return m_Specific.m_dRange; }
    double rate() const { return static_cast<const CCommonDetectorMethod*>(GetCommon())->m_dRate; }
};

// The framework's state with a busy condition the test sets.
class PropState : public CState {
public:
    bool IsBusyCondition1() override { return busy.load(); }
    std::atomic<bool> busy{false};
};

// The instrument's side of the method: it hands out its own range and
// remembers the range it was sent.
class InstrumentProtocol : public kvo::sdk::test::FakeSubProtocol {
public:
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    double instrumentRange = 250.0;
    double sentRange = -1.0;
};

// What the hardware-configuration dialog saw and how it answers.
struct DialogScript {
    INT_PTR answer = IDOK;
    int shown = 0;
    std::wstring title;
    std::wstring serialSeen;
    std::wstring serialTyped = L"EDITED";  // written into the dialog's copy
};

class ScriptROConfigDlg : public CROConfigDlg {
public:
    ScriptROConfigDlg(CDevice* device, DialogScript& script) : CROConfigDlg(device), m_Script(script) {}
    INT_PTR DoModal() override;

private:
    DialogScript& m_Script;
};

class PropFactory : public kvo::sdk::test::FakeFactory {
public:
    PropFactory() : FakeFactory("proptest") {}
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    DialogScript dialog;
};

// The executable's application with `factory` for the scope's life, and
// the devices the test adds through it (deleted at the end, with demo mode
// off).
class FactoryScope {
public:
    explicit FactoryScope(IControlModuleFactory& factory);
    ~FactoryScope();
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;

    CDevice* addDevice(long devNo);
    void deleteDevice(long devNo);

private:
    IControlModuleFactory& m_Factory;
    IControlModuleFactory* m_pPrevious = nullptr;
    std::vector<long> m_Devices;
};

class PropModule {
public:
    kvo::sdk::test::FakeDevice* addDevice(long devNo) {
        return static_cast<kvo::sdk::test::FakeDevice*>(m_Scope.addDevice(devNo));
    }
    void deleteDevice(long devNo) { m_Scope.deleteDevice(devNo); }

    PropFactory factory;

private:
    FactoryScope m_Scope{factory};
};

// ---- pages -------------------------------------------------------------------------------

template <class Control>
class RangePage : public CGenericPage<Control, CPropPool> {
public:
    RangePage(Control* control, CPropPool* pool)
        : CGenericPage<Control, CPropPool>(IDD_PROPCTL_RANGE, IDD_PROPCTL_RANGE, control, pool, true) {}
    // The range must lie in 0..1000 for the page to give it up.
    void ExchangeMethodData(CDataExchange* pDX) override {
        double& range = this->m_pPoolMethod->m_Specific.m_dRange;
        DDX_Text(pDX, IDC_PROPCTL_RANGE, range);
        DDV_MinMaxDouble(pDX, range, 0.0, 1000.0);
    }
};

template <class Control>
class RatePage : public CGenericPage<Control, CPropPool> {
public:
    RatePage(Control* control, CPropPool* pool)
        : CGenericPage<Control, CPropPool>(IDD_PROPCTL_RATE, IDD_PROPCTL_RATE, control, pool, true) {}
    void ExchangeMethodData(CDataExchange* pDX) override {
        auto* common = static_cast<CCommonDetectorMethod*>(this->m_pPoolMethod->GetCommon());
        DDX_Text(pDX, IDC_PROPCTL_RATE, common->m_dRate);
    }
};

template <class Control>
class HiddenPage : public CGenericPage<Control, CPropPool> {
public:
    HiddenPage(Control* control, CPropPool* pool)
        : CGenericPage<Control, CPropPool>(IDD_PROPCTL_HIDDEN, IDD_PROPCTL_HIDDEN, control, pool, false) {}
    void ExchangeMethodData(CDataExchange*) override {}
};

// ---- the controls ----------------------------------------------------------------------------

// What every fixture control adds to the framework: its pages (range, rate
// and the hidden one; none while `failPages` is set) and the stored records.
template <class Control, class Base>
class FixtureControl : public Base {
public:
    bool CreatePages() override {
        ++pagesCreated;
        if (failPages) return false;
        auto* self = static_cast<Control*>(this);
        this->AddPage(new RangePage<Control>(self, this->m_pMethod.get()));
        this->AddPage(new RatePage<Control>(self, this->m_pMethod.get()));
        this->AddPage(new HiddenPage<Control>(self, this->m_pMethod.get()));
        return true;
    }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override { return nullptr; }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override { return nullptr; }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() {
        return this->m_pSubDevice && !this->m_bFakeConfig ? this->m_pSubDevice->GetSubDeviceRWConfig()
                                                          : GetStoredSubDeviceRWConfig();
    }
    void OnMethodChanged() override { ++methodChanges; }

    int pagesCreated = 0;
    int methodChanges = 0;
    bool failPages = false;
};

class ATL_NO_VTABLE CPropDetectorControl
    : public FixtureControl<CPropDetectorControl,
                            COMDigitalDetectorProperty<CPropDetectorControl, CPropPool, &LIBID_PropTest,
                                                       &CLSID_PropDetector, &CLSID_FakeDetector, kszInternalName>> {
public:
    DECLARE_NO_REGISTRY()
};

class ATL_NO_VTABLE CPropPDAControl
    : public FixtureControl<CPropPDAControl, COMPDADetectorProperty<CPropPDAControl, CPropPool, &LIBID_PropTest,
                                                                     &CLSID_PropPDA, &CLSID_FakePDA, kszInternalName>> {
public:
    DECLARE_NO_REGISTRY()
};

// A control hosted as the station hosts it, with the module around it.
template <class C>
struct HostedControl {
    HostedControl() { EXPECT_EQ(host.activate(), S_OK); }
    C* operator->() const { return host.control; }
    HWND window() const { return host.window(); }
    HWND item(int id) const { return ::GetDlgItem(host.window(), id); }
    frametest::Hosted<C> host;
};

// ---- helpers --------------------------------------------------------------------------------

// A method tree with the range and rate.
std::unique_ptr<CKeyNode> methodTree(double range, double rate);
double treeRange(CKeyNode& tree);
double treeRate(CKeyNode& tree);
// The window of the page whose dialog is `templateId` inside the control.
HWND pageWindow(HWND control, int itemId);
// Takes a method back as the station does.
HRESULT takeMethod(IBaseProperty* control, CKeyNode& tree);
HRESULT giveMethod(IBaseProperty* control, CKeyNode* tree);
std::vector<std::wstring> expressions(const kvo::base::AssertCapture& capture);

}  // namespace proptest
