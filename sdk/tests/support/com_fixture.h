// A module of the subdevice-object tests: the runtime's test device model
// (FakeFactory and its device) behind the test executable's own framework
// state, with detector and spectral channels whose answers a script
// decides, and the two subdevice object classes the framework templates
// make of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "COMPBDetector.h"
#include "COMPBPDADetector.h"
#include "SDKPrint.h"
#include "model_fixture.h"

namespace comtest {

using kvo::sdk::test::CLSID_FakeDetector;
using kvo::sdk::test::CLSID_FakePDA;

KVO_DEFINE_GUID(LIBID_ComTest, 0x7a3e0c11, 0x52d4, 0x4f0b, 0x9e, 0x61, 0x0c, 0x4a, 0x8b, 0x20, 0x11, 0x01);
inline constexpr TCHAR kszInternalName[] = L"ComTest";

// What the scripted device model answers next.
enum class Outcome { Yes, No, ThrowRuntime, ThrowOther };

struct Script {
    Outcome outcome = Outcome::Yes;
    double methodLength = 0.0;
    std::vector<std::string> calls;  // "op" or "op:channel"
    std::vector<long> startCodes;
    bool noDevice = false;           // the factory makes no device
    INT_PTR dialogAnswer = 1;        // the configuration dialog's modal result
    int dialogsShown = 0;
    // The information pages' answers.
    bool signalScalable = false;
    double signalCoef = 1.0;
    // The factory makes print objects (ScriptPrint) while this is set.
    bool makePrints = true;
    int printsMade = 0;
    // The method and device a print had while it prepared, and when it began.
    const CBasePoolMethod* preparedFrom = nullptr;
    const CDevice* preparedOn = nullptr;
    const CBasePoolMethod* beganFrom = nullptr;
    // The specific range of the method the last method check was handed
    // (-1: none was checked since it was reset).
    double checkedRange = -1.0;
    // Runs inside every recorded call, before it answers (lock probes).
    std::function<void(const std::string&)> during;
    // Records the call and answers, or throws, as the outcome says.
    bool answer(const std::string& op);
};

class ScriptDetector : public kvo::sdk::test::FakeDetector {
public:
    bool ApplyMethod() override { return m_pScript->answer("ApplyMethod"); }
    bool GetRange(double& value) override;
    bool SetRange(double value) override;
    bool GetRate(double& value) override;
    bool SetRate(double) override { return m_pScript->answer("SetRate"); }
    bool GetBipolar(short& value) override;
    bool SetBipolar(short) override { return m_pScript->answer("SetBipolar"); }
    long GetDetectorType() override { return 1; }
    bool TestConnection() override { return m_pScript->answer("TestConnection"); }
    bool SendMethod(CBasePoolMethod*, bool) override { return m_pScript->answer("SendMethod"); }
    bool LoadMethod(CBasePoolMethod*, bool) override { return m_pScript->answer("LoadMethod"); }
    double GetMethodLength() override { return m_pScript->methodLength; }
    // Notes which method it was handed, then checks as the runtime does.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    bool Start(long code) override;

    // Information pages: each records its call with its arguments.
    bool IsInfoAvailable(long kind) override;
    bool SetInfoHandle(long value) override;
    bool PrepareEvents() override;
    long GetEventCount() override;
    bool GetEventInfo(long index, long* eventId, CString& name) override;
    bool PrepareTables() override;
    long GetTableCount() override;
    bool GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                       long* hidden, long* disabled, CString& name, CString& tooltip) override;
    bool GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                      long* cols) override;
    bool GetCellValue(long tableId, long row, long col, CString& value, long& style) override;
    bool PrepareSignals() override;
    long GetSignalCount() override;
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                       bool& scalable, double* coefToBase) override;
    bool GetSignalData(long id, long* count, double* time, double* value) override;
    bool TestItem1(long value) override;
    bool DescribeItem1(long id, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1, double d2, double d3,
                       double d4) override;
    bool ApplyItem1(long a1, long a2, long a3) override;
    bool TestItem2(long value) override;
    bool DescribeItem2(long id, long value, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1) override;
    bool ApplyItem2(long a1, long a2, long a3, long a4) override;
    bool TestItem3(long value) override;
    bool DescribeItem3(long id, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1, double d2, double d3,
                       double d4, long l1, long l2, double d5) override;
    bool ApplyItem3(long a1, long a2, long a3) override;
    bool TestItem4(long value) override;
    bool DescribeItem4(long id, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1, double d2, double d3,
                       double d4, double d5, double d6) override;
    bool ApplyItem4(long a1, double value, long a2, long a3, long a4) override;

    Script* m_pScript = nullptr;
    double m_dRange = 2.0;
};

class ScriptPDA : public kvo::sdk::test::FakePDA {
public:
    bool GetWavelengthRange(double& from, double& to, double& step) override;
    bool GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    Script* m_pScript = nullptr;
};

// A print that records the steps it is given and answers from the script.
class ScriptPrint : public CSDKPrintOEM {
public:
    explicit ScriptPrint(Script& script) : m_Script(script) {}
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return nullptr; }
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }
    void GetPrintRect(UINT page, RECT* rect) override;
    RECT ValidPrintRect(UINT page, RECT* rectOld, RECT* rectNew) override;
    bool PreparePrinting(CPrintInfo* pInfo) override;
    void BeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    SIZE GetMinSize(CDC* pDC, CPrintInfo* pInfo) override { return {120, 80}; }
    bool SetPrintFont(int index, const LOGFONT* font) override;
    // What the last step saw of the module's record.
    UINT m_nSeenCurPage = 0;
    RECT m_SeenDraw{};

private:
    Script& m_Script;
};

// The user's part of the configuration dialog: on OK the device's title is
// edited and confirmed, on Cancel the kept copy goes back.
class ScriptConfigDlg : public CRWConfigDlg {
public:
    ScriptConfigDlg(CDevice* device, Script& script) : CRWConfigDlg(device), m_Script(script) {}
    INT_PTR DoModal() override;

private:
    Script& m_Script;
};

class ScriptFactory : public kvo::sdk::test::FakeFactory {
public:
    explicit ScriptFactory(Script& script) : FakeFactory("comtest"), m_Script(script) {}
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd*) override;
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The framework's state, so that the method-sent bit can be seen.
    IState* CreateState(REFCLSID) override { return new CState; }

private:
    Script& m_Script;
};

// The module's application in the executable's own framework state, which
// the objects' entry frames enter.
class ComModule {
public:
    ComModule();
    ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    Script script;
    ScriptFactory factory{script};
    CCtrlApp* app = nullptr;
};

class COMTest_Detector
    : public COMPBDetector<COMTest_Detector, &LIBID_ComTest, &CLSID_FakeDetector, &DIID_IDetectorEvents,
                           kszInternalName> {};

class COMTest_PDADetector
    : public COMPBPDADetector<COMTest_PDADetector, &LIBID_ComTest, &CLSID_FakePDA, &DIID_IPDAEvents,
                              kszInternalName> {};

}  // namespace comtest
