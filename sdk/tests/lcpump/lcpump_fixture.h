// The pump layer's tests: the runtime's test device of the later kinds
// (pump channels of one indivisible device sharing the gradient) behind the
// executable's application, with the pump layer's method and state in
// place of the runtime fixture's: pump channels that count the calls the
// pool makes on them, a protocol that plays the pump's method, and the
// scripted hardware-configuration dialog of the property-control tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "COMBaseMonitor.h"
#include "COMLCProperty.h"
#include "GenericPage.h"
#include "KeyNode.h"
#include "LCPoolMethod.h"
#include "LCState.h"
#include "PumpGradient.h"
#include "kinds_fixture.h"
#include "kvo/base/assert.h"
#include "lcpump_ids.h"
#include "propctl_fixture.h"

namespace lcpumptest {

using kvo::sdk::test::CLSID_KindsLC;

KVO_DEFINE_GUID(LIBID_LCPumpTest, 0x6c2f8a10, 0x3d44, 0x4f1e, 0x9b, 0x21, 0x50, 0x7a, 0x13, 0xe4, 0x60, 0x01);
KVO_DEFINE_GUID(CLSID_LCPumpTestProperty, 0x6c2f8a10, 0x3d44, 0x4f1e, 0x9b, 0x21, 0x50, 0x7a, 0x13, 0xe4, 0x60, 0x02);
KVO_DEFINE_GUID(CLSID_LCPumpTestMonitor, 0x6c2f8a10, 0x3d44, 0x4f1e, 0x9b, 0x21, 0x50, 0x7a, 0x13, 0xe4, 0x60, 0x03);
inline constexpr TCHAR kszLCPumpInternalName[] = L"LCPumpTest";

// The module's pump method: the runtime's pump-specific part (pressure
// limits) under the gradient.
class CLCPumpTestMethod : public CLCPoolMethod<CLCSpecificMethod> {
public:
    LPCTSTR GetClassName() const override { return L"CLCPumpTestMethod"; }
    CLCSpecificMethod& specific() const { return m_Specific; }
};

// A pump channel that counts the pool's notice of a method without its
// pump-specific part.
class CountingLC : public kvo::sdk::test::TestLC {
public:
    void OnNoSpecificMethod() override { ++noSpecificCalls; }
    std::atomic<int> noSpecificCalls{0};
};

// The pump's side of the method: reading hands out the pump's upper
// pressure limit, writing remembers the limit it was sent.
class PumpMethodProtocol : public kvo::sdk::test::RecordingLCProtocol {
public:
    explicit PumpMethodProtocol(CSubDevice* sub) : RecordingLCProtocol(sub) {}
    bool ReadMethodFromPump(bool master, CBasePoolMethod* method, long reserved, bool read) override;
    bool WriteMethodToPump(bool master, CBasePoolMethod* method, long reserved, bool write) override;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    double pumpMaxPressure = 33.0;
    double sentMaxPressure = -1.0;
};

class LCPumpFactory : public kvo::sdk::test::KindsFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    proptest::DialogScript dialog;
};

// The executable's application with this factory for the test's life, and
// the pump devices the test adds (deleted at the end).
class LCPumpModule {
public:
    explicit LCPumpModule(long pumps = 3) { factory.m_nPumps = pumps; }
    CDevice* addDevice(long devNo) { return m_Scope.addDevice(devNo); }
    CountingLC* pump(long devNo, long channel) const;
    PumpMethodProtocol* protocol(long devNo, long channel) const;

    LCPumpFactory factory;

private:
    proptest::FactoryScope m_Scope{factory};
};

// A pump method node as the station hands it over: the method's parts in
// the child "LCSpecificMethod" and, unless left out, the station's own
// table (in its solvent order) beside it.
std::unique_ptr<CKeyNode> pumpMethodNode(const std::vector<CPumpGradientRow>& rows, double maxPressure,
                                         LPCTSTR text = L"", bool stationTable = true);
// The rows of a gradient (or of the table a node holds).
std::vector<CPumpGradientRow> rowsOf(CCommonMethod* gradient);


// ---- the controls ------------------------------------------------------------------------

// The pump page: the upper pressure limit, refused outside 0..100 MPa.
template <class Control>
class PressurePage : public CGenericPage<Control, CLCPumpTestMethod> {
public:
    PressurePage(Control* control, CLCPumpTestMethod* method)
        : CGenericPage<Control, CLCPumpTestMethod>(IDD_LCPUMP_PRESSURE, IDD_LCPUMP_PRESSURE, control, method, true) {}
    void ExchangeMethodData(CDataExchange* pDX) override {
        double& limit = this->m_pPoolMethod->specific().m_dMaxPressure;
        DDX_Text(pDX, IDC_LCPUMP_MAXPRESSURE, limit);
        DDV_MinMaxDouble(pDX, limit, 0.0, 100.0);
    }
};

class ATL_NO_VTABLE CLCPumpTestProperty
    : public COMLCProperty<CLCPumpTestProperty, CLCPumpTestMethod, &LIBID_LCPumpTest, &CLSID_LCPumpTestProperty,
                           &CLSID_KindsLC, kszLCPumpInternalName> {
public:
    DECLARE_NO_REGISTRY()
    bool CreatePages() override {
        AddPage(new PressurePage<CLCPumpTestProperty>(this, m_pMethod.get()));
        return true;
    }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override { return nullptr; }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override { return nullptr; }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() {
        return m_pSubDevice && !m_bFakeConfig ? m_pSubDevice->GetSubDeviceRWConfig() : nullptr;
    }
    void OnMethodChanged() override { ++methodChanges; }
    CLCPumpTestMethod* method() const { return m_pMethod.get(); }
    int methodChanges = 0;
};

// A pump monitor: the panel shows the channel's flow; it counts its
// refreshes.
class ATL_NO_VTABLE CLCPumpTestMonitor
    : public COMBaseMonitor<CLCPumpTestMonitor, &LIBID_LCPumpTest, &CLSID_LCPumpTestMonitor, &CLSID_KindsLC,
                            kszLCPumpInternalName, 122> {
public:
    enum { IDD = IDD_LCPUMP_MONITOR };
    DECLARE_NO_REGISTRY()
    void UpdateView() override;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_LCPUMP_FLOW, m_strFlow); }
    void OnDeviceChanged() override { ++deviceChanges; }
    CString m_strFlow;
    int refreshes = 0;
    int deviceChanges = 0;
};

}  // namespace lcpumptest
