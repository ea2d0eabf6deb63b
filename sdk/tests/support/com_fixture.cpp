/*
 * Answers a device model's calls from one shared Script. Most overrides fill their outputs with
 * fixed values, record the call as a text and let Script::answer return or throw what the outcome
 * says. ScriptFactory passes its Script on to the channels, prints and dialogs it makes, so a test
 * sets the answers and reads the calls in one place. ComModule puts that factory into an
 * application, starts it, and takes it down again in its destructor.
 */
#include "com_fixture.h"

#include <cstdio>

namespace comtest {

// The call is recorded first, then the hook runs, and the outcome is read last. A call that throws
// is therefore still in the list, and a hook that changes the outcome changes the answer to this
// very call.
bool Script::answer(const std::string& op) {
    calls.push_back(op);
    if (during) during(op);
    switch (outcome) {
        case Outcome::Yes: return true;
        case Outcome::No: return false;
        case Outcome::ThrowRuntime: CSDKException::Throw(4040, 0, L"The lamp did not ignite.", L"comtest");
        // An int is not caught by a handler for an exception class, so this outcome exercises the
        // catch-all path of a caller.
        case Outcome::ThrowOther: throw 42;
    }
    return false;
}

// Notes the range before the runtime's check runs. A method that is null, not a pool method or
// without a FakeSpecific part gives -1, the same value as when no check took place.
long ScriptDetector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                 CString& methodErrors) {
    auto* pool = dynamic_cast<CBasePoolMethod*>(method);
    auto* specific = pool ? dynamic_cast<kvo::sdk::test::FakeSpecific*>(pool->GetSpecific()) : nullptr;
    m_pScript->checkedRange = specific ? specific->m_dRange : -1.0;
    return FakeDetector::CheckMethod(flags, method, data, errors, methodErrors);
}

// The value is written before the answer, so the caller's variable changes even when the script
// says no or throws.
bool ScriptDetector::GetRange(double& value) {
    value = m_dRange;
    return m_pScript->answer("GetRange");
}

// Here the answer comes first: a refused or throwing call keeps the old range, and GetRange goes
// on reporting it.
bool ScriptDetector::SetRange(double value) {
    if (!m_pScript->answer("SetRange")) return false;
    m_dRange = value;
    return true;
}

// The rate is fixed at 10, since SetRate records its call but stores nothing.
bool ScriptDetector::GetRate(double& value) {
    value = 10.0;
    return m_pScript->answer("GetRate");
}

bool ScriptDetector::GetBipolar(short& value) {
    value = 1;
    return m_pScript->answer("GetBipolar");
}

// Start does not go through answer, so the outcome cannot refuse it and the hook does not run for
// it. Naming CPBDetectorSubDevice bypasses any Start that FakeDetector has.
bool ScriptDetector::Start(long code) {
    m_pScript->startCodes.push_back(code);
    return CPBDetectorSubDevice::Start(code);
}

namespace {
// "op:a,b,c" with numbers in their shortest form and texts as given ("-"
// for a null text), so that a test sees exactly what arrived.
std::string part(long v) { return std::to_string(v); }
// %g keeps six significant digits: 10.0 becomes "10" and 0.5 stays "0.5", but 1234567.0 becomes
// "1.23457e+06".
std::string part(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}
// Without this overload a bool would be ambiguous between long and double.
std::string part(bool v) { return v ? "true" : "false"; }
// The cast narrows each character to a char, so this suits plain ASCII texts. An empty text adds
// nothing between its separators, which tells it apart from a null one.
std::string part(LPCTSTR v) {
    if (!v) return "-";
    std::string out;
    for (; *v; ++v) out += static_cast<char>(*v);
    return out;
}
// The fold adds the arguments from left to right, with a colon before the first and commas before
// the rest: record("GetCellValue", 7L, 0L, 2L) gives "GetCellValue:7,0,2".
template <class... Args>
std::string record(const char* op, Args... args) {
    std::string text = op;
    const char* separator = ":";
    ((text += separator, text += part(args), separator = ","), ...);
    return text;
}
}  // namespace

bool ScriptDetector::IsInfoAvailable(long kind) { return m_pScript->answer(record("IsInfoAvailable", kind)); }
bool ScriptDetector::SetInfoHandle(long value) { return m_pScript->answer(record("SetInfoHandle", value)); }
bool ScriptDetector::PrepareEvents() { return m_pScript->answer("PrepareEvents"); }
// A No becomes a count of zero, while the throwing outcomes pass through to the caller.
long ScriptDetector::GetEventCount() { return m_pScript->answer("GetEventCount") ? 3 : 0; }

// The id differs from the index, so a mix-up of the two shows: index 2 gives id 102 and "Event 2".
// The index is not checked against the count.
bool ScriptDetector::GetEventInfo(long index, long* eventId, CString& name) {
    *eventId = 100 + index;
    name.Format(L"Event %ld", index);
    return m_pScript->answer(record("GetEventInfo", index));
}

bool ScriptDetector::PrepareTables() { return m_pScript->answer("PrepareTables"); }
long ScriptDetector::GetTableCount() { return m_pScript->answer("GetTableCount") ? 1 : 0; }

// Fills only the texts, so that the object's presets show.
bool ScriptDetector::GetColumnInfo(long tableId, long col, long&, long*, long*, long*, long*, CString& name,
                                   CString& tooltip) {
    name = L"Volume";
    tooltip = L"Collected volume";
    return m_pScript->answer(record("GetColumnInfo", tableId, col));
}

// Each index gives the same table, id 7 with two rows and three columns.
bool ScriptDetector::GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                                  long* cols) {
    *tableId = 7;
    *rows = 2;
    *cols = 3;
    name = L"Fractions";
    description = L"Collected fractions";
    return m_pScript->answer(record("GetTableInfo", index));
}

// The text names the cell asked for, so swapped arguments show: row 1, column 2 gives "r1c2".
// Neither is checked against the table's size.
bool ScriptDetector::GetCellValue(long tableId, long row, long col, CString& value, long& style) {
    value.Format(L"r%ldc%ld", row, col);
    style = 5;
    return m_pScript->answer(record("GetCellValue", tableId, row, col));
}

bool ScriptDetector::PrepareSignals() { return m_pScript->answer("PrepareSignals"); }
long ScriptDetector::GetSignalCount() { return m_pScript->answer("GetSignalCount") ? 1 : 0; }

bool ScriptDetector::GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                                   bool& scalable, double* coefToBase) {
    *signalId = 9;
    signalType = 5;
    name = L"Pressure";
    baseUnits = L"Pa";
    scalable = m_pScript->signalScalable;
    *coefToBase = m_pScript->signalCoef;
    return m_pScript->answer(record("GetSignalInfo", index));
}

// On entry count is the room in both arrays, on return the number of samples written. Room for 5
// gives two samples, (0.5, 10) and (1, 20); room for 1 gives just the first, and 0 writes none.
bool ScriptDetector::GetSignalData(long id, long* count, double* time, double* value) {
    const long n = *count < 2 ? *count : 2;
    for (long i = 0; i < n; ++i) {
        time[i] = 0.5 * static_cast<double>(i + 1);
        value[i] = 10.0 * static_cast<double>(i + 1);
    }
    *count = n;
    return m_pScript->answer(record("GetSignalData", id));
}

bool ScriptDetector::TestItem1(long value) { return m_pScript->answer(record("TestItem1", value)); }
// Arguments are recorded in the order of the parameters, so a value passed in the wrong place
// shows in the text. A null t2 might give "DescribeItem1:4,a,-,c,true,0.5,1,2,3".
bool ScriptDetector::DescribeItem1(long id, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1, double d2,
                                   double d3, double d4) {
    return m_pScript->answer(record("DescribeItem1", id, t1, t2, t3, flag, d1, d2, d3, d4));
}
bool ScriptDetector::ApplyItem1(long a1, long a2, long a3) {
    return m_pScript->answer(record("ApplyItem1", a1, a2, a3));
}
bool ScriptDetector::TestItem2(long value) { return m_pScript->answer(record("TestItem2", value)); }
bool ScriptDetector::DescribeItem2(long id, long value, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1) {
    return m_pScript->answer(record("DescribeItem2", id, value, t1, t2, t3, flag, d1));
}
bool ScriptDetector::ApplyItem2(long a1, long a2, long a3, long a4) {
    return m_pScript->answer(record("ApplyItem2", a1, a2, a3, a4));
}
bool ScriptDetector::TestItem3(long value) { return m_pScript->answer(record("TestItem3", value)); }
bool ScriptDetector::DescribeItem3(long id, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1, double d2,
                                   double d3, double d4, long l1, long l2, double d5) {
    return m_pScript->answer(record("DescribeItem3", id, t1, t2, t3, flag, d1, d2, d3, d4, l1, l2, d5));
}
bool ScriptDetector::ApplyItem3(long a1, long a2, long a3) {
    return m_pScript->answer(record("ApplyItem3", a1, a2, a3));
}
bool ScriptDetector::TestItem4(long value) { return m_pScript->answer(record("TestItem4", value)); }
bool ScriptDetector::DescribeItem4(long id, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, bool flag, double d1, double d2,
                                   double d3, double d4, double d5, double d6) {
    return m_pScript->answer(record("DescribeItem4", id, t1, t2, t3, flag, d1, d2, d3, d4, d5, d6));
}
bool ScriptDetector::ApplyItem4(long a1, double value, long a2, long a3, long a4) {
    return m_pScript->answer(record("ApplyItem4", a1, value, a2, a3, a4));
}

bool ScriptPDA::GetWavelengthRange(double& from, double& to, double& step) {
    from = 190.0;
    to = 640.0;
    step = 1.0;
    return m_pScript->answer("GetWavelengthRange");
}

bool ScriptPDA::GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    unit = L"m";
    axisName = L"Wavelength";
    scalable = true;
    coefToBase = 0.001;
    return m_pScript->answer("GetBaseUnitZ");
}

CDevice* ScriptFactory::CreateDevice(long devNo) {
    if (m_Script.noDevice) return nullptr;
    return FakeFactory::CreateDevice(devNo);
}

// The script pointer is set before Init, because the scripted overrides use it without a null
// check. An unknown kind returns null and nothing is initialised.
CSubDevice* ScriptFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    if (kind == CLSID_FakeDetector) {
        auto* d = new ScriptDetector;
        d->m_pScript = &m_Script;
        sub = d;
    } else if (kind == CLSID_FakePDA) {
        auto* p = new ScriptPDA;
        p->m_pScript = &m_Script;
        sub = p;
    } else {
        return nullptr;
    }
    sub->Init(device);
    return sub;
}

// Shows no window. An answer of 1 (IDOK) edits and confirms, and any other value restores. If the
// configuration is not a FakeRWConfig, it is confirmed without the edit.
INT_PTR ScriptConfigDlg::DoModal() {
    ++m_Script.dialogsShown;
    if (m_Script.dialogAnswer == 1) {
        if (auto* config = dynamic_cast<kvo::sdk::test::FakeRWConfig*>(GetRWConfig())) config->m_strTitle = L"edited";
        ConfirmConfig();
    } else {
        RestoreConfig();
    }
    return m_Script.dialogAnswer;
}

void ScriptPrint::GetPrintRect(UINT page, RECT* rect) {
    m_Script.calls.push_back("GetPrintRect:" + std::to_string(page));
    rect->left += 1;  // the print works on the copy it was given
}

// The write to rectOld lets a test see whether it reaches the caller's rectangle. The result keeps
// the new top left corner but has a fixed size: a corner at (10, 20) gives right 110 and bottom
// 70.
RECT ScriptPrint::ValidPrintRect(UINT page, RECT* rectOld, RECT* rectNew) {
    m_Script.calls.push_back("ValidPrintRect:" + std::to_string(page));
    rectOld->top = 7;
    return RECT{rectNew->left, rectNew->top, rectNew->left + 100, rectNew->top + 50};
}

// What the print saw is noted before the script answers, so it is there even after a refusal. A
// refusal leaves pInfo untouched, while success moves it to page 2.
bool ScriptPrint::PreparePrinting(CPrintInfo* pInfo) {
    m_nSeenCurPage = pInfo->m_nCurPage;
    m_SeenDraw = pInfo->m_rectDraw;
    m_Script.preparedFrom = GetPrintSource();
    m_Script.preparedOn = GetPrintDevice();
    if (!m_Script.answer("PreparePrinting")) return false;
    pInfo->m_nCurPage = 2;
    pInfo->SetMaxPage(9);
    return true;
}

void ScriptPrint::BeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    m_Script.calls.push_back("BeginPrinting");
    m_Script.beganFrom = GetPrintSource();
    m_nSeenCurPage = pInfo->m_nCurPage;
    SetPageCount(pInfo, 3);
}

// The call is recorded whatever the arguments are, because answer is the first operand. True needs
// a Yes, index 0 and a null font together.
bool ScriptPrint::SetPrintFont(int index, const LOGFONT* font) {
    return m_Script.answer("SetPrintFont:" + std::to_string(index)) && index == 0 && font == nullptr;
}

// The request is recorded even when no print is made, whereas printsMade counts just the objects
// created.
CSDKPrint* ScriptFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    m_Script.calls.push_back("CreatePrint:" + std::to_string(printType));
    if (!m_Script.makePrints) return nullptr;
    ++m_Script.printsMade;
    auto* print = new ScriptPrint(m_Script);
    print->Init(parent, kind);
    print->Create(printType);
    return print;
}

CRWConfigDlg* ScriptFactory::CreateRWConfigDlg(CDevice* device, CWnd*) { return new ScriptConfigDlg(device, m_Script); }

ComModule::ComModule() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    app = new CCtrlApp(L"comtest");
    // The factory is in place before InitInstance, so it is available while the module starts.
    app->SetFactory(&factory);
    app->InitInstance();
}

// Demo mode is reset and the instance left while the application still exists. The factory and
// script are members, destroyed after this body, so they outlive the application that uses them.
ComModule::~ComModule() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SetDemoMode(0);
    app->ExitInstance();
    delete app;
}

}  // namespace comtest
