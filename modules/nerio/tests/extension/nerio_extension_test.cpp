// The Nerio mark-table extension as the station drives it: each call of
// the extension object, its print object and its property control with its
// answer; the references the objects keep of the station's windows (taken
// on connection, given back on disconnection and when an object goes, and a
// disconnection without a connection harmless); the custom data; and the
// registration of the three classes, each under its own identifier, class
// name and threading model.
#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "COMNerio_MarkTableExtension.h"
#include "COMNoObjectMethods.h"
#include "COMNerio_MarkTableExtensionPrint.h"
#include "COMNerio_MarkTableExtensionProperty.h"
#include "CtrlApp.h"
#include "KeyNode.h"
#include "NerioFactory.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/user.h"
#include "kvo/win/registry.h"
#include "kvo/win/settings.h"

namespace {

// The station's instrument window: counts its references and records what
// the extension tells it.
class FakeInstrument : public COMNoObjectMethods<IInstrument> {
public:
    // Clears the output before looking at the identifier, so a refused request leaves a null
    // pointer and not an old one. A granted one adds a reference which the caller must give back,
    // and that is what the tests count.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The fake answers to three identifiers, and all of them lead to the same IInstrument
        // pointer.
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IObject) && !IsEqualGUID(riid, IID_IInstrument))
            return E_NOINTERFACE;
        *ppv = static_cast<IInstrument*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    // Lowers the count and deletes nothing at zero, because the tests keep the fake on their
    // stack. A reference given back too often therefore shows as a count of 0 where 1 is expected.
    ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }

    HRESULT Close(LONG) override { return E_NOTIMPL; }
    // Notes the name and whether the other six arguments were zero or null, then answers with
    // m_hrSetInfo. A null name is stored as "(null)", since a std::wstring must not be built from
    // a null pointer.
    HRESULT SetExtensionInfo(BSTR name, LONG flags, LONG type, BYTE* instance, BSTR toolbar, LONG bar,
                             LONG largeBar) override {
        m_Names.push_back(name ? name : L"(null)");
        m_bOtherArgumentsZero = flags == 0 && type == 0 && !instance && !toolbar && bar == 0 && largeBar == 0;
        return m_hrSetInfo;
    }
    HRESULT EnableModeless(LONG) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetApplication(IUnknown**, LONG) override { return E_NOTIMPL; }
    HRESULT GetFile(BSTR, LONG, IUnknown**) override { return E_NOTIMPL; }
    HRESULT AddCommand(LONG, LONG, LONG, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT RegisterCustomData(BSTR, LONG, LONG, BSTR, BSTR) override { return E_NOTIMPL; }

    // Starting from 1, a count of 1 means that the object under test holds nothing, and 2 means
    // that it holds one reference.
    long m_nRefs = 1;  // the station's own
    std::vector<std::wstring> m_Names;
    bool m_bOtherArgumentsZero = false;
    // The window's answer is a failure by default. The connection is still expected to return
    // E_NOTIMPL, so the extension's answer can be told apart from the window's.
    HRESULT m_hrSetInfo = E_FAIL;
};

// An object of class T as the class factory makes it, held by one reference.
template <class T, class Itf>
Itf* Make(REFIID iid) {
    // Stays null if the creation fails, which is why the callers assert on the result before they
    // use it. The check below is an EXPECT because a fatal gtest assertion can't be used in a
    // function that returns a value.
    Itf* itf = nullptr;
    EXPECT_EQ(T::_CreatorClass::CreateInstance(nullptr, iid, reinterpret_cast<void**>(&itf)), S_OK);
    return itf;
}

// Tells whether the object hands out the interface with exactly S_OK. The reference gained by
// asking is released at once, so the object's count is the same afterwards and the later checks
// for a final count of 0 still hold.
bool Answers(IUnknown* object, REFIID iid) {
    IUnknown* other = nullptr;
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&other));
    if (other) other->Release();
    return hr == S_OK;
}

// One named call with its expected answer. The call is stored and runs later, so building a list
// has no effect on the object.
struct Call {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
};

// Runs the calls in list order, and this order matters: a connection early in the list is still in
// force for the entries after it. A wrong answer is reported with object and method name, and the
// rest still run.
void ExpectAnswers(const std::vector<Call>& calls, const char* object) {
    for (const auto& c : calls) EXPECT_EQ(c.call(), c.expected) << object << "::" << c.name;
}

// The fourteen station-object methods, which none of the three offers.
template <class Itf>
std::vector<Call> ObjectCalls(Itf* itf) {
    // The lambdas copy these two locals, because they run after this function has returned and a
    // reference would dangle. "mutable" lets a lambda pass the address of its own copy as an
    // output.
    LONG l = 0;
    double d = 0;
    // The cast in the last entry selects the OnError of IObject, as the extension also has an
    // OnError of its own whose first argument is a SHORT.
    return {{"ObjectLock", [=] { return itf->ObjectLock(0); }, E_NOTIMPL},
            {"ObjectUnlock", [=] { return itf->ObjectUnlock(0); }, E_NOTIMPL},
            {"IsReadOnly", [=]() mutable { return itf->IsReadOnly(0, &l); }, E_NOTIMPL},
            {"GetString", [=] { return itf->GetString(0, nullptr); }, E_NOTIMPL},
            {"SetString", [=] { return itf->SetString(0, nullptr); }, E_NOTIMPL},
            {"GetOrdinal", [=]() mutable { return itf->GetOrdinal(0, &l); }, E_NOTIMPL},
            {"SetOrdinal", [=] { return itf->SetOrdinal(0, 1); }, E_NOTIMPL},
            {"GetFloat", [=]() mutable { return itf->GetFloat(0, &d); }, E_NOTIMPL},
            {"SetFloat", [=] { return itf->SetFloat(0, 1.0); }, E_NOTIMPL},
            {"GetTablesCount", [=]() mutable { return itf->GetTablesCount(&l); }, E_NOTIMPL},
            {"GetTable", [=] { return itf->GetTable(0, nullptr); }, E_NOTIMPL},
            {"PerformOperation", [=] { return itf->PerformOperation(0, 0, nullptr, nullptr); }, E_NOTIMPL},
            {"PerformCommand", [=] { return itf->PerformCommand(0, 0); }, E_NOTIMPL},
            {"IObject::OnError", [=] { return static_cast<IObject*>(itf)->OnError(1, 2, nullptr); }, E_NOTIMPL}};
}

// Sets up a running application with the module's factory around each test. Members are built in
// the order of their declaration and destroyed in reverse, so the module state is entered before
// the factory is built and left after it has gone.
class NerioExtensionTest : public ::testing::Test {
protected:
    NerioExtensionTest() {
        m_pApp = new CCtrlApp(L"NerioExtensionTest");
        // The factory is in place before InitInstance, so nothing started there runs without it.
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~NerioExtensionTest() override {
        // The application is shut down and deleted in the destructor's body, while the members
        // still live. The factory it points to and the module state thus outlast it.
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // The module's own state, the one its COM calls enter.
    AFX_MAINTAIN_STATE2 m_Scope{AfxGetStaticModuleState()};
    CNerioFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(NerioExtensionTest, ExtensionNamesTheInstrumentWindowAndAnswersNothingElse) {
    IExtension* ext = Make<COMNerio_MarkTableExtension, IExtension>(IID_IExtension);
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(Answers(ext, IID_IUnknown));
    EXPECT_FALSE(Answers(ext, IID_IObject)) << "IObject only as the base of IExtension";
    EXPECT_FALSE(Answers(ext, IID_IExtensionPrint));

    FakeInstrument instrument;
    LONG ret = 0, enabled = 0;
    BSTR text = nullptr;
    // The station-object calls head the list, so they run before there is a connection. The
    // extension's own calls are appended further down and run between OnConnection and
    // OnDisconnection.
    std::vector<Call> calls = ObjectCalls(ext);
    const std::vector<Call> extensionCalls = {
        // E_NOTIMPL, not S_OK, after the window was named.
        {"OnConnection", [&] { return ext->OnConnection(&instrument, 0, 0, 0, nullptr, 0, &ret); }, E_NOTIMPL},
        {"About", [&] { return ext->About(); }, E_NOTIMPL},
        {"Config", [&] { return ext->Config(nullptr); }, E_NOTIMPL},
        {"OnError", [&] { return ext->OnError(SHORT{1}, 2, nullptr); }, E_NOTIMPL},
        {"OnStateChanged", [&] { return ext->OnStateChanged(1, 0, 2); }, E_NOTIMPL},
        {"OnControlModuleEvent", [&] { return ext->OnControlModuleEvent(1, 2, 3, 1.5, nullptr, 0, 0); }, E_NOTIMPL},
        {"OnFileOperation", [&] { return ext->OnFileOperation(1, 0, nullptr, nullptr, nullptr, 0); }, E_NOTIMPL},
        {"OnUIOperation", [&] { return ext->OnUIOperation(1, 0, 0); }, E_NOTIMPL},
        {"OnCommand", [&] { return ext->OnCommand(1, 2, 0); }, E_NOTIMPL},
        {"OnCommandUIEnabled", [&] { return ext->OnCommandUIEnabled(1, 2, &enabled); }, E_NOTIMPL},
        {"OnCommandUITooltip", [&] { return ext->OnCommandUITooltip(1, 2, &text); }, E_NOTIMPL},
        {"OnCommandUIStatus", [&] { return ext->OnCommandUIStatus(1, 2, &text); }, E_NOTIMPL},
        {"OnDisconnection", [&] { return ext->OnDisconnection(0, 0, nullptr); }, E_NOTIMPL},
    };
    calls.insert(calls.end(), extensionCalls.begin(), extensionCalls.end());
    ExpectAnswers(calls, "IExtension");
    // A list of exactly one entry shows that the name was given once and that none of the later
    // calls repeated it, although the window had answered E_FAIL.
    EXPECT_EQ(instrument.m_Names, std::vector<std::wstring>{L"Nerio"});
    EXPECT_TRUE(instrument.m_bOtherArgumentsZero) << "no flags, type, instance or toolbar";
    EXPECT_EQ(instrument.m_nRefs, 1) << "the disconnection gave the window back";
    // The tooltip and status calls were both handed this pointer, and it is still null after them,
    // so there is no string to free.
    EXPECT_EQ(text, nullptr);
    ext->Release();
}

// A disconnection twice, or without a connection, finds nothing to give
// back; an extension that goes while connected gives its window back; a
// second connection gives back the first window.
TEST_F(NerioExtensionTest, ExtensionGivesEveryWindowBackOnce) {
    FakeInstrument first, second;
    LONG ret = 0;
    IExtension* ext = Make<COMNerio_MarkTableExtension, IExtension>(IID_IExtension);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->OnDisconnection(0, 0, nullptr), E_NOTIMPL) << "without a connection";
    // The connection takes one reference, so the first window's count goes from 1 to 2.
    ext->OnConnection(&first, 0, 0, 0, nullptr, 0, &ret);
    EXPECT_EQ(first.m_nRefs, 2);
    // Connecting again without a disconnection swaps the windows: the first falls from 2 to 1 and
    // the second rises from 1 to 2. Without the release of the old window, the first would stay at
    // 2.
    ext->OnConnection(&second, 0, 0, 0, nullptr, 0, &ret);
    EXPECT_EQ(first.m_nRefs, 1);
    EXPECT_EQ(second.m_nRefs, 2);
    EXPECT_EQ(ext->OnDisconnection(0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(ext->OnDisconnection(0, 0, nullptr), E_NOTIMPL) << "a second time";
    // Two disconnections have run by now. Had the second one released the window again, the count
    // would be 0.
    EXPECT_EQ(second.m_nRefs, 1);
    // Connects once more so that the extension is destroyed while it holds a window. The Release
    // below drops its last reference, and the window's count must come back from 2 to 1 without an
    // OnDisconnection.
    ext->OnConnection(&first, 0, 0, 0, nullptr, 0, &ret);
    EXPECT_EQ(ext->Release(), 0u);
    EXPECT_EQ(first.m_nRefs, 1) << "the extension went while connected";
    // A connection without a window names nothing and keeps nothing.
    ext = Make<COMNerio_MarkTableExtension, IExtension>(IID_IExtension);
    EXPECT_EQ(ext->OnConnection(nullptr, 0, 0, 0, nullptr, 0, &ret), E_NOTIMPL);
    EXPECT_EQ(ext->Release(), 0u);
}

// The module's factory makes no print for the extension: every print step
// fails, in the order of its checks.
TEST_F(NerioExtensionTest, PrintObjectFindsNoPrintToDrive) {
    IExtensionPrint* print = Make<COMNerio_MarkTableExtensionPrint, IExtensionPrint>(IID_IExtensionPrint);
    ASSERT_NE(print, nullptr);
    EXPECT_FALSE(Answers(print, IID_IObject));
    EXPECT_FALSE(Answers(print, IID_IExtension));
    FakeInstrument instrument;
    IExtension* ext = Make<COMNerio_MarkTableExtension, IExtension>(IID_IExtension);
    ASSERT_NE(ext, nullptr);
    // A real window is needed to get PrintInit past its window check. Without one it answers
    // E_INVALIDARG, and with one it gets as far as the missing print and answers E_FAIL.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT r{};
    POINT p{};
    SIZE s{};
    UINT u = 0;
    HostPrintInfo info{};
    CDC dc;
    LONG ret = 0;
    CKeyNode tree;
    BSTR name = ::SysAllocString(L"x");
    // The interface takes the data tree as a BYTE pointer, so the address of the CKeyNode itself
    // is passed. The bytes are not a serialised form of it.
    auto* treeBytes = reinterpret_cast<BYTE*>(&tree);
    std::vector<Call> calls = ObjectCalls(print);
    // The connection comes first, yet the print steps still fail, so it is the print that is
    // missing and not the connection. SetCustomData gives E_FAIL with and without data, so the
    // print is looked for before the arguments are judged. PrintDone succeeds even with nothing to
    // finish.
    const std::vector<Call> printCalls = {
        {"OnConnection without the extension",
         [&] { return print->OnConnection(nullptr, &instrument, nullptr, 0, 0, 0, nullptr, 0, &ret); }, E_INVALIDARG},
        {"OnConnection", [&] { return print->OnConnection(ext, &instrument, nullptr, 0, 0, 0, nullptr, 0, &ret); },
         S_OK},
        {"PrintInit without a window", [&] { return print->PrintInit(1, nullptr); }, E_INVALIDARG},
        {"PrintInit", [&] { return print->PrintInit(1, window); }, E_FAIL},
        {"SetCustomData", [&] { return print->SetCustomData(name, name, name, treeBytes); }, E_FAIL},
        {"SetCustomData with no data", [&] { return print->SetCustomData(nullptr, nullptr, nullptr, nullptr); },
         E_FAIL},
        {"GetPrintRect", [&] { return print->GetPrintRect(1, &r); }, E_INVALIDARG},
        {"SetPrintRect", [&] { return print->SetPrintRect(1, &r, &r); }, E_INVALIDARG},
        {"MovePrintRect", [&] { return print->MovePrintRect(1, &p); }, E_INVALIDARG},
        {"GetEndOffset", [&] { return print->GetEndOffset(&p); }, E_INVALIDARG},
        {"GetLastPage", [&] { return print->GetLastPage(&u); }, E_INVALIDARG},
        {"ValidPrintRect", [&] { return print->ValidPrintRect(1, &r, &r, &r); }, E_INVALIDARG},
        {"PrintLayoutChange", [&] { return print->PrintLayoutChange(&dc, &info); }, E_INVALIDARG},
        {"IsModified", [&] { return print->IsModified(&u); }, E_INVALIDARG},
        {"OnPMPreparePrinting", [&] { return print->OnPMPreparePrinting(&info); }, E_INVALIDARG},
        {"GetMinSize", [&] { return print->GetMinSize(&dc, &info, &s); }, E_INVALIDARG},
        {"OnPMBeginPrinting", [&] { return print->OnPMBeginPrinting(&dc, &info); }, E_INVALIDARG},
        {"OnPMPrint", [&] { return print->OnPMPrint(&dc, &info); }, E_INVALIDARG},
        {"OnPMEndPrinting", [&] { return print->OnPMEndPrinting(nullptr, nullptr); }, E_INVALIDARG},
        {"SetPrintFont", [&] { return print->SetPrintFont(0, nullptr); }, E_INVALIDARG},
        {"PrintDone", [&] { return print->PrintDone(); }, S_OK},
    };
    calls.insert(calls.end(), printCalls.begin(), printCalls.end());
    ExpectAnswers(calls, "IExtensionPrint");
    // One reference is the station's and one is held by the print object. The refused connection
    // left no extra one, and PrintDone did not end the connection.
    EXPECT_EQ(instrument.m_nRefs, 2);
    EXPECT_EQ(print->OnDisconnection(0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(print->OnDisconnection(0, 0, nullptr), E_NOTIMPL) << "a second time";
    EXPECT_EQ(instrument.m_nRefs, 1);
    // Connects again so that the print object goes while it holds both the window and the
    // extension. The extension's final Release gives 0 only if the print object has returned its
    // reference first.
    print->OnConnection(ext, &instrument, nullptr, 0, 0, 0, nullptr, 0, &ret);
    EXPECT_EQ(print->Release(), 0u);
    EXPECT_EQ(instrument.m_nRefs, 1) << "the print object went while connected";
    EXPECT_EQ(ext->Release(), 0u) << "and gave the extension back too";
    ::SysFreeString(name);
    ::DestroyWindow(window);
}

// With a factory that makes an extension print, the print object drives it.
TEST_F(NerioExtensionTest, PrintObjectDrivesThePrintAFactoryMakes) {
    // Makes a print for the extension's print identifier and returns null for any other kind. It
    // counts every request, including those it refuses, so a count of 1 means that it was asked
    // once.
    class PrintingFactory : public CNerioFactory {
    public:
        CSDKPrint* CreatePrint(HWND, REFCLSID kind, long) override {
            ++m_nMade;
            return IsEqualGUID(kind, NERIO_CLSID_MARK_TABLE_EXTENSION_PRINT) ? new CSDKExtensionPrint : nullptr;
        }
        int m_nMade = 0;
    } factory;
    m_pApp->SetFactory(&factory);
    IExtensionPrint* itf = Make<COMNerio_MarkTableExtensionPrint, IExtensionPrint>(IID_IExtensionPrint);
    ASSERT_NE(itf, nullptr);
    // GetPrint belongs to the class and not to the interface, so the test needs the class pointer
    // as well. It holds no reference of its own and is valid as long as itf is.
    auto* print = static_cast<COMNerio_MarkTableExtensionPrint*>(itf);
    HWND window = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    EXPECT_EQ(itf->PrintInit(1, window), S_OK);
    EXPECT_EQ(itf->PrintInit(1, window), S_OK);
    EXPECT_EQ(factory.m_nMade, 1) << "made once, kept until PrintDone";
    CKeyNode tree;
    // This value is followed through the whole path: it goes into the tree, crosses the interface
    // as a BYTE pointer and is read back as 3 from the print's own data.
    tree.SetValue(L"Marks", 3L);
    BSTR signature = ::SysAllocString(L"Sig"), name = ::SysAllocString(L"Data"), text = ::SysAllocString(L"About");
    // With a print in place a missing tree is an argument error, whereas the same call without a
    // print gives E_FAIL.
    EXPECT_EQ(itf->SetCustomData(signature, name, text, nullptr), E_INVALIDARG);
    EXPECT_EQ(itf->SetCustomData(signature, name, text, reinterpret_cast<BYTE*>(&tree)), S_OK);
    ASSERT_NE(print->GetPrint(), nullptr);
    EXPECT_EQ(print->GetPrint()->GetDataName(), L"Data");
    ASSERT_NE(print->GetPrint()->GetCustomData(), nullptr);
    long marks = 0;
    EXPECT_TRUE(print->GetPrint()->GetCustomData()->GetValue(L"Marks", &marks));
    EXPECT_EQ(marks, 3);
    // Starts at a value that is neither 0 nor 1, so reading 1 afterwards proves that the call
    // wrote it.
    UINT modified = 7;
    EXPECT_EQ(itf->IsModified(&modified), S_OK);
    EXPECT_EQ(modified, 1u) << "new data is a modification";
    EXPECT_EQ(itf->IsModified(nullptr), E_INVALIDARG);
    EXPECT_EQ(itf->PrintDone(), S_OK);
    EXPECT_EQ(print->GetPrint(), nullptr);
    ::SysFreeString(signature);
    ::SysFreeString(name);
    ::SysFreeString(text);
    EXPECT_EQ(itf->Release(), 0u);
    ::DestroyWindow(window);
    // The local factory dies at the end of this test, but the application lives until the
    // fixture's destructor. The fixture's factory is put back so that ExitInstance does not run
    // with a dangling pointer.
    m_pApp->SetFactory(&m_Factory);
}

// Adds a property control with its own window inside a station window. The reference is held
// through m_pItf, and m_pControl is a second pointer to the same object, so neither may be used
// after the release.
class NerioExtensionPropertyTest : public NerioExtensionTest {
protected:
    void SetUp() override {
        // Taken before the first window is made, so TearDown can compare with the same starting
        // point.
        m_nWindows = kvo::user::windowCount();
        m_Parent = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                     nullptr, nullptr, nullptr);
        m_pItf = Make<COMNerio_MarkTableExtensionProperty, IExtensionProperty>(IID_IExtensionProperty);
        // A failure here skips the test's body, but gtest still calls TearDown, which is one
        // reason for the null checks there.
        ASSERT_NE(m_pItf, nullptr);
        m_pControl = static_cast<COMNerio_MarkTableExtensionProperty*>(m_pItf);
        RECT r{0, 0, 400, 300};
        ASSERT_NE(m_pControl->CreateControlWindow(m_Parent, r), nullptr);
    }
    void TearDown() override {
        // The control's window goes first, then the control, then the parent. A test that has
        // already released the control sets both pointers to null, and these steps are then
        // skipped.
        if (m_pControl && m_pControl->m_hWnd) {
            m_pControl->DestroyWindow();
        }
        if (m_pItf) {
            EXPECT_EQ(m_pItf->Release(), 0u);
        }
        ::DestroyWindow(m_Parent);
        // Drops the temporary CWnd objects which MFC makes for window handles it doesn't own,
        // before the windows are counted.
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }
    SHORT Changed() {
        // Starts at -1, so an output left unwritten can't be mistaken for 0 or 1.
        SHORT changed = -1;
        EXPECT_EQ(m_pItf->get_Changed(&changed), S_OK);
        return changed;
    }

    HWND m_Parent = nullptr;
    IExtensionProperty* m_pItf = nullptr;
    COMNerio_MarkTableExtensionProperty* m_pControl = nullptr;
    std::size_t m_nWindows = 0;
};

TEST_F(NerioExtensionPropertyTest, AnswersTheControlInterfacesInTheStationsOrder) {
    const IID* order[] = {&IID_IUnknown,
                          &IID_IExtensionProperty,
                          &IID_IViewObjectEx,
                          &IID_IViewObject2,
                          &IID_IViewObject,
                          &IID_IOleInPlaceObjectWindowless,
                          &IID_IOleInPlaceObject,
                          &IID_IOleWindow,
                          &IID_IOleInPlaceActiveObject,
                          &IID_IOleControl,
                          &IID_IOleObject,
                          &IID_IPersistStreamInit,
                          &IID_IPersist,
                          &IID_ISpecifyPropertyPages,
                          &IID_IQuickActivate,
                          &IID_IPersistStorage,
                          &IID_IDataObject,
                          &IID_IProvideClassInfo,
                          &IID_IProvideClassInfo2};
    // Answers gives back what it obtains, so the control is left with its single reference and
    // TearDown's Release can reach 0.
    for (const IID* iid : order) EXPECT_TRUE(Answers(m_pItf, *iid));
    EXPECT_FALSE(Answers(m_pItf, IID_IObject));
    EXPECT_FALSE(Answers(m_pItf, IID_IExtension));
    EXPECT_TRUE(IsEqualGUID(COMNerio_MarkTableExtensionProperty::GetObjectCLSID(),
                            NERIO_CLSID_MARK_TABLE_EXTENSION_PROPERTY))
        << "the control is its own class, not the extension's";
}

TEST_F(NerioExtensionPropertyTest, CallsAndTheirAnswers) {
    FakeInstrument instrument;
    IExtension* ext = Make<COMNerio_MarkTableExtension, IExtension>(IID_IExtension);
    ASSERT_NE(ext, nullptr);
    LONG ret = 0;
    CKeyNode tree;
    std::vector<Call> calls = ObjectCalls(m_pItf);
    // The order tells the story: a disconnection with nothing connected, the connection, the data
    // and display calls, then two disconnections. Unlike the print object, the control accepts a
    // null tree in both directions with S_OK.
    const std::vector<Call> propertyCalls = {
        {"OnDisconnection without a connection", [&] { return m_pItf->OnDisconnection(0, 0, nullptr); }, E_NOTIMPL},
        {"OnConnection",
         [&] { return m_pItf->OnConnection(ext, &instrument, nullptr, 0, 0, 0, nullptr, 0, &ret); }, S_OK},
        {"Changed without an output", [&] { return m_pItf->get_Changed(nullptr); }, E_POINTER},
        {"SetCustomData with no tree", [&] { return m_pItf->SetCustomData(nullptr, nullptr, nullptr, nullptr); },
         S_OK},
        {"GetCustomData", [&] { return m_pItf->GetCustomData(nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(&tree)); },
         S_OK},
        {"GetCustomData with no tree", [&] { return m_pItf->GetCustomData(nullptr, nullptr, nullptr, nullptr); },
         S_OK},
        {"SetReadOnly", [&] { return m_pItf->SetReadOnly(0, 1); }, S_OK},
        {"InterfaceUpdateData", [&] { return m_pItf->InterfaceUpdateData(1); }, S_OK},
        {"Resize", [&] { return m_pItf->Resize(10, 20); }, S_OK},
        {"Visible", [&] { return m_pItf->get_Visible(); }, S_OK},
        {"OnDisconnection", [&] { return m_pItf->OnDisconnection(0, 0, nullptr); }, E_NOTIMPL},
        {"OnDisconnection again", [&] { return m_pItf->OnDisconnection(0, 0, nullptr); }, E_NOTIMPL},
    };
    calls.insert(calls.end(), propertyCalls.begin(), propertyCalls.end());
    ExpectAnswers(calls, "IExtensionProperty");
    // SetReadOnly(0, 1) from the list is still in force after the disconnection.
    EXPECT_TRUE(m_pControl->IsReadOnlyControl());
    EXPECT_FALSE(m_pControl->ArePagesPending());
    EXPECT_EQ(m_pControl->GetPageCount(), 0) << "the extension's data has no page";
    EXPECT_EQ(instrument.m_nRefs, 1);
    // The tree was empty when passed to GetCustomData and no data had been loaded, so even default
    // data is written out as child nodes.
    EXPECT_GT(tree.GetChildCount(), 0) << "the data was written into the tree";

    // Connected when the control goes: both windows come back.
    m_pItf->OnConnection(ext, &instrument, nullptr, 0, 0, 0, nullptr, 0, &ret);
    EXPECT_EQ(instrument.m_nRefs, 2);
    m_pControl->DestroyWindow();
    EXPECT_EQ(m_pItf->Release(), 0u);
    // Both pointers are cleared because the object has gone, and TearDown would otherwise destroy
    // its window and release it a second time.
    m_pItf = nullptr;
    m_pControl = nullptr;
    EXPECT_EQ(instrument.m_nRefs, 1);
    EXPECT_EQ(ext->Release(), 0u);
}

// Changed compares the data as edited with what was last handed over.
TEST_F(NerioExtensionPropertyTest, ChangedFollowsTheDataSinceItWasHandedOver) {
    CNerio_MarkTableExtensionCustomData stored;
    stored.m_strMethodText = L"Marks of run 7";
    CKeyNode tree;
    ASSERT_TRUE(stored.Save(&tree));
    EXPECT_EQ(m_pItf->SetCustomData(nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(&tree)), S_OK);
    EXPECT_EQ(m_pControl->GetCustomDataObject()->m_strMethodText, L"Marks of run 7");
    EXPECT_EQ(Changed(), 0) << "right after SetCustomData";

    // This edits the control's own data object directly, with no call that announces the change.
    // Changed must find it by comparing the contents.
    m_pControl->GetCustomDataObject()->m_strMethodText = L"edited";
    EXPECT_EQ(Changed(), 1);
    CKeyNode out;
    // Besides writing the tree, this makes the written data the new basis for the comparison, so
    // Changed falls from 1 to 0 although the text is still "edited".
    EXPECT_EQ(m_pItf->GetCustomData(nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(&out)), S_OK);
    EXPECT_EQ(Changed(), 0) << "after GetCustomData";
    CNerio_MarkTableExtensionCustomData read;
    EXPECT_TRUE(read.Load(&out));
    EXPECT_EQ(read.m_strMethodText, L"edited");

    // No tree: the defaults, unchanged.
    EXPECT_EQ(m_pItf->SetCustomData(nullptr, nullptr, nullptr, nullptr), S_OK);
    // The null tree replaced "edited" by the empty default and reset the basis too. Otherwise
    // Changed would report 1.
    EXPECT_TRUE(m_pControl->GetCustomDataObject()->m_strMethodText.IsEmpty());
    EXPECT_EQ(Changed(), 0);
}

TEST(NerioExtensionCustomData, ClassNameCopiesAndComparisons) {
    // This test has no fixture and so brings its own module state. It is declared before the scope
    // that enters it, so the scope is left while the state still exists.
    AFX_MODULE_STATE state{TRUE};
    AFX_MAINTAIN_STATE2 scope{&state};
    CNerio_MarkTableExtensionCustomData a, b;
    EXPECT_STREQ(a.GetClassName(), L"Nerio_MarkTableExtensionCustomData");
    EXPECT_FALSE(a.Save(nullptr));
    a.m_strMethodText = L"one";
    // The cast selects the comparison that takes the common base class, and that is the one which
    // must find out the real class of its argument.
    EXPECT_FALSE(a == static_cast<const CDataClass&>(b));
    b = static_cast<const CDataClass&>(a);
    EXPECT_TRUE(a == static_cast<const CDataClass&>(b));
    struct OtherData : CMethod {
        LPCTSTR GetClassName() const override { return L"OtherData"; }
    } plain;
    // The same text as in a, so the inequality below can come only from the class.
    plain.m_strMethodText = L"one";
    // Must be in place before the two calls with the foreign class, since both are expected to
    // report a failed assertion.
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(a == static_cast<const CDataClass&>(plain)) << "another class is unequal";
    CNerio_MarkTableExtensionCustomData c;
    c = static_cast<const CDataClass&>(plain);
    const auto reports = asserts.reports();
    // One report comes from the comparison and one from the assignment. The expression is compared
    // as text, so renaming the operators' parameter "a" would change the result.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports)
        EXPECT_EQ(r.expression, L"dynamic_cast<const CNerio_MarkTableExtensionCustomData *>(&a)");
}

// Registration writes each class under its own identifier, class name and
// threading model; unregistration takes them away again.
TEST_F(NerioExtensionTest, EachClassIsRegisteredUnderItsOwnIdentifier) {
    // The process number in the name keeps test processes running at the same time apart.
    // Leftovers under the same name are removed before use.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nerio-ext-reg-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Set before the module registers anything, so that the keys go into this test's directory. It
    // is withdrawn at the end, after the module has gone.
    kvo::win::setSetting("KVO_REGISTRY_DIR", dir.string());
    BEGIN_OBJECT_MAP(objects)
    OBJECT_ENTRY(NERIO_CLSID_MARK_TABLE_EXTENSION, COMNerio_MarkTableExtension)
    OBJECT_ENTRY(NERIO_CLSID_MARK_TABLE_EXTENSION_PRINT, COMNerio_MarkTableExtensionPrint)
    OBJECT_ENTRY(NERIO_CLSID_MARK_TABLE_EXTENSION_PROPERTY, COMNerio_MarkTableExtensionProperty)
    END_OBJECT_MAP()
    {
        CComModule module;
        ASSERT_EQ(module.Init(objects, AfxGetResourceHandle(), &NERIO_LIBID), S_OK);
        // FALSE leaves the type library itself unregistered. The TypeLib value checked below is
        // part of the class's own entries.
        ASSERT_EQ(module.RegisterServer(FALSE), S_OK);

        auto read = [](const std::wstring& key, LPCWSTR value) {
            HKEY h = nullptr;
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::wstring(L"<none>");
            wchar_t buffer[512] = {};
            // The size is in bytes, not characters. A value too long for the buffer makes the
            // query fail and is returned as "<no value>".
            DWORD size = sizeof(buffer);
            DWORD type = 0;
            const LONG rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
            RegCloseKey(h);
            return rc == ERROR_SUCCESS ? std::wstring(buffer) : std::wstring(L"<no value>");
        };
        // The identifiers are written out as text and not taken from the constants in the object
        // map, so a changed constant or a swapped entry shows up as a difference.
        const struct {
            const wchar_t* clsid;
            const wchar_t* name;
            const wchar_t* threading;
        } classes[] = {
            {L"{82269700-1E5E-4107-A0CB-691A826FBCD6}", L"Nerio_MarkTableExtension", L"Both"},
            {L"{CE740398-71A1-4182-BDBC-BF87BB53087F}", L"Nerio_MarkTableExtensionPrint", L"Both"},
            {L"{718E6B3A-347A-4D53-8EC7-E4912E9C0865}", L"Nerio_MarkTableExtensionProperty", L"Apartment"},
        };
        for (const auto& c : classes) {
            const std::wstring key = std::wstring(L"CLSID\\") + c.clsid;
            // For the first class this gives KvoYuvNerio.Nerio_MarkTableExtension, and with ".1"
            // appended the versioned name. The checks follow the links both ways: from the class
            // to both names, from the plain name to the versioned one, and from there back to the
            // class.
            const std::wstring progId = std::wstring(L"KvoYuvNerio.") + c.name;
            EXPECT_EQ(read(key, nullptr), std::wstring(c.name) + L" Class") << c.name;
            EXPECT_EQ(read(key + L"\\ProgID", nullptr), progId + L".1") << c.name;
            EXPECT_EQ(read(key + L"\\VersionIndependentProgID", nullptr), progId) << c.name;
            EXPECT_EQ(read(key + L"\\InprocServer32", L"ThreadingModel"), c.threading) << c.name;
            EXPECT_EQ(read(key + L"\\TypeLib", nullptr), L"{F8465EF5-806D-45EF-8ADC-DD89D0AEEE3C}") << c.name;
            EXPECT_EQ(read(progId + L".1\\CLSID", nullptr), c.clsid) << c.name;
            EXPECT_EQ(read(progId + L"\\CurVer", nullptr), progId + L".1") << c.name;
            const bool control = std::wstring(c.threading) == L"Apartment";
            EXPECT_EQ(read(key + L"\\MiscStatus\\1", nullptr), control ? L"131473" : L"<none>") << c.name;
            EXPECT_EQ(read(key + L"\\Version", nullptr), control ? L"1.0" : L"<none>") << c.name;
        }

        // Must run before Term, while the module still has its object map. The same reader then
        // has to find the class keys and the plain names gone.
        ASSERT_EQ(module.UnregisterServer(FALSE), S_OK);
        for (const auto& c : classes) {
            EXPECT_EQ(read(std::wstring(L"CLSID\\") + c.clsid, nullptr), L"<none>") << c.name;
            EXPECT_EQ(read(std::wstring(L"KvoYuvNerio.") + c.name, nullptr), L"<none>") << c.name;
        }
        module.Term();
    }
    kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
    std::filesystem::remove_all(dir);
}

}  // namespace
