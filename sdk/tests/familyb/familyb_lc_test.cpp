// The pump subdevice object (COMLC) over a pump channel of the scripted
// device model: the nine ILC methods, the two IKvoBase overrides, and the
// solvent-order index that SetMethod keeps in step with the station's
// before and after the channel loads the method.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BaseLCMethod.h"
#include "COMLC.h"
#include "com_fixture.h"
#include "kvo/base/assert.h"

namespace {

// Drives the pump object through its COM interface and checks what arrived at a pump channel built
// here. A factory gives the device model a channel and a method pool that record how they were
// used, so a test can compare the result code with the state behind it. A test reaches the object
// through lc and the channel through pump(), which finds nothing until AddDev has made device 1.
// The module is a fixture member, so it exists before SetUp creates the object and is torn down
// after TearDown has released it.
KVO_DEFINE_GUID(CLSID_FbPump, 0x5d1c0a03, 0x3333, 0x4c4c, 0x80, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
KVO_DEFINE_GUID(LIBID_FbPump, 0x5d1c0a03, 0x3333, 0x4c4c, 0x80, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
constexpr TCHAR kszFbPumpName[] = L"FbPump";

// A pump method as the pump layer builds it: a pool with the solvent
// indexes beside it. As the pump pool does, it takes a method the runtime
// loaded apart with its own indexes kept, and notes the solvent-order index
// and the channel in force when it took it (the pump pool reorders the
// gradient by them there).
class FbLCPool : public kvo::sdk::test::FakePool, public CBaseLCMethod {
public:
    using FakePool::operator=;
    // The base assignment copies the pool data first. The indexes and the two notes come along
    // only from another FbLCPool; a plain FakePool as source leaves them as they were.
    CDataClass& operator=(const CDataClass& other) override {
        FakePool::operator=(other);
        if (const auto* lc = dynamic_cast<const FbLCPool*>(&other)) {
            CopyIndexes(*lc);
            m_nLoadedWithOrder = lc->m_nLoadedWithOrder;
            m_pLoadedOn = lc->m_pLoadedOn;
        }
        return *this;
    }
    // Gives the loaded method this pool's indexes and then assigns it back over this pool. Without
    // the first step the assignment would replace the station's index: with 2 set here, 2 goes
    // into the loaded method and returns with it.
    bool TakeLoaded(CBasePoolMethod& loaded, CKeyNode*) override {
        auto* t = dynamic_cast<FbLCPool*>(&loaded);
        if (!t) return false;
        t->CopyIndexes(*this);
        // The notes go into the loaded method, not into this pool, because the assignment below
        // copies them from there.
        t->m_nLoadedWithOrder = GetSolventOrderIndex();
        t->m_pLoadedOn = m_pSubDevice;
        *this = loaded;
        return true;
    }
    // Writes the index directly, past the SyncSolventOrderIndex check, so that a test can put a
    // pool out of step with the station.
    void ForceSolventOrderIndex(int index) { m_nSolventOrderIndex.store(index); }
    // Starts at -2 because -1 is what a pool notes when it takes a method with its index cleared;
    // the two cases stay distinct.
    int m_nLoadedWithOrder = -2;
    CSubDevice* m_pLoadedOn = nullptr;  // the channel the pool was bound to when it took the method
};

// A pump channel whose answers the test sets.
class FbPump : public CLCSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_FbPump; }
    bool IsAuxiliaryPumpUsed() override { return m_bAuxiliary; }
    double GetPressure(bool& measured) override {
        measured = true;
        return 12.5;
    }
    double GetFlow(bool& measured) override {
        // False here and true in GetPressure, so the test sees both values of the flag reach the
        // caller, as 0 and 1.
        measured = false;
        return 1.25;
    }
    bool CanLoadGradient() override { return false; }
    bool SetAuxiliaryPumpFlow(double flow) override {
        // std::to_string writes six decimals, so a flow of 0.75 is recorded as
        // SetAuxiliaryPumpFlow:0.750000.
        calls.push_back("SetAuxiliaryPumpFlow:" + std::to_string(flow));
        return flow >= 0.0;
    }
    // Answers false for both positions, so an S_OK from the object proves that it does not pass
    // this answer on.
    bool SetAuxiliaryPump(bool on) override {
        calls.push_back(on ? "SetAuxiliaryPump:on" : "SetAuxiliaryPump:off");
        return false;
    }
    bool OldMethod(LPCTSTR name) override {
        oldName = name;
        return true;
    }
    // The call is recorded before the base class loads the method, so a load that fails still
    // counts as having reached the channel. The forced index comes after the load, where the check
    // for Count 2 can find it.
    bool SetMethod(CKeyNode* node, long count) override {
        calls.push_back("SetMethod:" + std::to_string(count));
        const bool taken = CLCSubDevice::SetMethod(node, count);
        if (replaceIndexTo >= 0) lc(count)->ForceSolventOrderIndex(replaceIndexTo);
        return taken;
    }
    // A negative count selects the current method and other counts the next one, so lc(1) and
    // lc(2) return the same pool. The result is null if that pool is missing or of another type.
    FbLCPool* lc(long count) const { return dynamic_cast<FbLCPool*>(count < 0 ? m_pMethod : m_pNextMethod); }

    bool m_bAuxiliary = false;
    int replaceIndexTo = -1;  // what taking a method does to its index (-1: nothing)
    std::vector<std::string> calls;
    CString oldName;
};

class FbPumpFactory : public comtest::ScriptFactory {
public:
    using ScriptFactory::ScriptFactory;
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (kind != CLSID_FbPump) return ScriptFactory::CreateSubDevice(device, kind);
        auto* pump = new FbPump;
        // Channel 0 is the number pump() looks up.
        pump->SetChannelNo(0);
        pump->Init(device);
        return pump;
    }
    // Starts from the defaults, which stay in force when there is no node. If a node does not
    // load, the pool is deleted here, since the caller receives null and could not free it.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override {
        if (kind != CLSID_FbPump) return ScriptFactory::CreatePoolMethod(kind, node);
        auto* pool = new FbLCPool;
        pool->SetDefault();
        if (node && !pool->Load(node)) {
            delete pool;
            return nullptr;
        }
        return pool;
    }
};

struct FbPumpModule {
    FbPumpModule() {
        // Makes this module's MFC state current until the constructor returns, so the application
        // object is created and initialised under it. The destructor does the same for shutdown.
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        app = new CCtrlApp(L"fbpump");
        // The factory is set before InitInstance, so it is in place for whatever initialisation
        // does.
        app->SetFactory(&factory);
        app->InitInstance();
    }
    ~FbPumpModule() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        app->ExitInstance();
        delete app;
    }
    // A copy would hold the same app pointer and delete it a second time.
    FbPumpModule(const FbPumpModule&) = delete;
    FbPumpModule& operator=(const FbPumpModule&) = delete;

    // Must stay declared before factory, which is constructed from it. Both outlive the destructor
    // body, so they still exist while the application shuts down.
    comtest::Script script;
    FbPumpFactory factory{script};
    CCtrlApp* app = nullptr;
};

class COMFbPump_LC : public COMLC<COMFbPump_LC, &LIBID_FbPump, &CLSID_FbPump, &DIID_ILCEvents, kszFbPumpName> {};

class PumpObject : public ::testing::Test {
protected:
    void SetUp() override {
        CComObject<COMFbPump_LC>* object = nullptr;
        ASSERT_EQ(CComObject<COMFbPump_LC>::CreateInstance(&object), S_OK);
        // CreateInstance returns an ATL object with a reference count of zero. This QueryInterface
        // adds the reference that lc owns until TearDown.
        ASSERT_EQ(object->QueryInterface(IID_ILC, reinterpret_cast<void**>(&lc)), S_OK);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and lc may then still be null.
        if (lc) lc->Release();
    }
    FbPump* pump() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        CDevice* d = FindDevice(1);
        return d ? dynamic_cast<FbPump*>(d->GetSubDevice(0, CLSID_FbPump)) : nullptr;
    }
    // A method node the channel can load.
    static void methodNode(CKeyNode& node) {
        // The node is written by a plain FakePool and read by the channel's FbLCPool, which
        // derives from it. The range 0.5 is the mark by which the tests recognise the method
        // again.
        kvo::sdk::test::FakePool pool;
        pool.SetDefault();
        pool.m_Specific.m_dRange = 0.5;
        pool.Save(&node);
    }
    // Looks at the latest report alone, so call it directly after the call that should have
    // reported. The ASSERT ends this helper, not the test, and keeps back() from an empty list.
    void expectReport(const wchar_t* expression) {
        ASSERT_FALSE(m_asserts.reports().empty());
        EXPECT_EQ(m_asserts.reports().back().expression, expression);
        EXPECT_EQ(m_asserts.reports().back().source, L"COMLC");
    }

    FbPumpModule m_module;
    kvo::base::AssertCapture m_asserts;
    ILC* lc = nullptr;
};

// The interface takes a method as BYTE*, and what is passed is the address of the node itself, not
// a serialised copy. The node must therefore live until the call returns.
BYTE* fbNode(CKeyNode& node) { return reinterpret_cast<BYTE*>(&node); }

TEST_F(PumpObject, SetMethodTakesTheStationsIndexBeforeTheChannelLoads) {
    ASSERT_EQ(lc->AddDev(1, -1), S_OK);
    FbPump* p = pump();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->lc(1), nullptr) << "a pump channel has its next method from the start";
    CKeyNode node;
    methodNode(node);
    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), 1, 2), S_OK);
    EXPECT_EQ(p->calls, std::vector<std::string>{"SetMethod:1"});
    EXPECT_EQ(p->lc(1)->GetSolventOrderIndex(), 2);
    EXPECT_EQ(p->lc(1)->m_nLoadedWithOrder, 2) << "the method loaded with the station's order";
    EXPECT_EQ(p->lc(1)->m_pLoadedOn, p) << "and bound to its channel, whose hooks it may call";
    EXPECT_EQ(p->lc(1)->m_Specific.m_dRange, 0.5);

    // The next method already holds index 2, so 3 conflicts with it. The call ends before the
    // channel is asked, which is why calls stays at one entry.
    const std::size_t before = m_asserts.count();
    EXPECT_EQ(lc->SetMethod(1, 0, fbNode(node), 1, 3), E_INVALIDARG);
    EXPECT_EQ(m_asserts.count(), before + 1);
    expectReport(L"lcm->SyncSolventOrderIndex(Index)");
    EXPECT_EQ(p->calls.size(), 1u) << "a refused index keeps the method from the channel";
    EXPECT_EQ(p->lc(1)->GetSolventOrderIndex(), 2);

    // The current method has an index of its own.
    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), -1, 3), S_OK);
    EXPECT_EQ(p->lc(-1)->GetSolventOrderIndex(), 3);
    EXPECT_EQ(p->lc(-1)->m_nLoadedWithOrder, 3);

    // A node the channel cannot load leaves the method in force as it was.
    CKeyNode unreadable;
    // Index 3 matches the current method, so the check passes and the failure comes from the load:
    // E_FAIL, not E_INVALIDARG.
    EXPECT_EQ(lc->SetMethod(1, 0, fbNode(unreadable), -1, 3), E_FAIL);
    EXPECT_EQ(p->lc(-1)->m_Specific.m_dRange, 0.5);
    EXPECT_EQ(p->lc(-1)->GetSolventOrderIndex(), 3);
}

// Count 2 brings the next method in step once more after the channel took
// it: an index the taking replaced turns S_OK into E_INVALIDARG.
TEST_F(PumpObject, CountTwoChecksTheIndexAgainAfterTheChannelTookTheMethod) {
    ASSERT_EQ(lc->AddDev(1, -1), S_OK);
    FbPump* p = pump();
    CKeyNode node;
    methodNode(node);
    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), 2, 4), S_OK);
    EXPECT_EQ(p->lc(2)->GetSolventOrderIndex(), 4);
    // The pool holds 4 when the first check runs and 7 once the channel has taken the method. Only
    // the second check fails, so the caller gets an error although the method was loaded.
    p->replaceIndexTo = 7;
    EXPECT_EQ(lc->SetMethod(1, 0, fbNode(node), 2, 4), E_INVALIDARG);
    EXPECT_EQ(p->calls.size(), 2u) << "the channel had the method";
    expectReport(L"lcm->SyncSolventOrderIndex(Index)");
    // The pool still holds 7 from the refused call, so index 7 matches in the next one.
    p->replaceIndexTo = -1;
    EXPECT_EQ(lc->SetMethod(1, 0, fbNode(node), 1, 7), S_OK) << "Count 1 is checked before only";
}

TEST_F(PumpObject, AuxiliaryPumpClearsTheIndexInsteadOfCheckingIt) {
    ASSERT_EQ(lc->AddDev(1, -1), S_OK);
    FbPump* p = pump();
    CKeyNode node;
    methodNode(node);
    // Leaves 5 in the current method, so that the 6 below would be refused if it were compared.
    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), -1, 5), S_OK);
    p->m_bAuxiliary = true;
    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), -1, 6), S_OK);
    EXPECT_EQ(p->lc(-1)->GetSolventOrderIndex(), -1);
    EXPECT_EQ(p->lc(-1)->m_nLoadedWithOrder, -1);
    // Count 2 has the second check as well; with the auxiliary pump in use it does not refuse
    // either, and 8 is not stored.
    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), 2, 8), S_OK);
    EXPECT_EQ(p->lc(2)->GetSolventOrderIndex(), -1);
}

TEST_F(PumpObject, MethodCallsAnswerAsTheTableSays) {
    CKeyNode node;
    methodNode(node);
    LONG count = -1;
    struct FbLCCase {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // These rows run before AddDev. Count 3 gives E_UNEXPECTED where a valid count gives
    // E_INVALIDARG, so the count is judged before the missing channel. The lambdas refer to node
    // and count, which must outlive the table.
    const std::vector<FbLCCase> noChannel = {
        {"ILC SetMethod", [&] { return lc->SetMethod(1, 0, fbNode(node), -1, 1); }, E_INVALIDARG},
        {"ILC SetMethod count 3", [&] { return lc->SetMethod(1, 0, fbNode(node), 3, 1); }, E_UNEXPECTED},
        {"ILC GetMethod", [&] { return lc->GetMethod(1, 0, fbNode(node), &count, 0); }, E_UNEXPECTED},
        {"GetActiveLength", [&] { double l = 0; return lc->GetActiveLength(9, 0, &l); }, E_UNEXPECTED},
        {"CanLoadGradient", [&] { return lc->CanLoadGradient(1, 0); }, E_INVALIDARG},
        {"SetAuxiliaryPump", [&] { return lc->SetAuxiliaryPump(1, 0, 1); }, E_INVALIDARG},
        {"GetFlow", [&] { double f = 0; return lc->GetFlow(1, 0, &f, nullptr); }, E_INVALIDARG},
    };
    for (const FbLCCase& c : noChannel) EXPECT_EQ(c.call(), c.expected) << c.name;

    ASSERT_EQ(lc->AddDev(1, -1), S_OK);
    FbPump* p = pump();
    // IKvoBase takes no pump method; its null-Data form reaches the channel.
    IKvoBase* base = lc;
    EXPECT_EQ(base->SetMethod(1, 0, fbNode(node), -1), E_NOTIMPL);
    EXPECT_TRUE(p->calls.empty());
    // The null node passes the object and fails in the channel, whose false becomes E_FAIL. Count
    // 0 below is refused outright.
    EXPECT_EQ(base->SetMethod(1, 0, nullptr, -1), E_FAIL);
    EXPECT_EQ(p->calls, std::vector<std::string>{"SetMethod:-1"});
    EXPECT_EQ(base->SetMethod(1, 0, nullptr, 0), E_UNEXPECTED);
    EXPECT_EQ(base->GetMethod(1, 0, fbNode(node), &count), E_NOTIMPL);

    ASSERT_EQ(lc->SetMethod(1, 0, fbNode(node), -1, 1), S_OK);
    CKeyNode out;
    // The method was stored with index 1, so 99 would be refused if reading compared it.
    ASSERT_EQ(lc->GetMethod(1, 0, fbNode(out), &count, 99), S_OK) << "Index has no part in reading";
    kvo::sdk::test::FakePool back;
    ASSERT_TRUE(back.Load(&out));
    EXPECT_EQ(back.m_Specific.m_dRange, 0.5);

    double value = 0;
    // Starts at -1 so that both 1 and 0 can be seen to have been written.
    LONG real = -1;
    ASSERT_EQ(lc->GetCurrentPressure(1, 0, &value, &real), S_OK);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(real, 1);
    ASSERT_EQ(lc->GetFlow(1, 0, &value, &real), S_OK);
    EXPECT_EQ(value, 1.25);
    EXPECT_EQ(real, 0);
    EXPECT_EQ(lc->GetFlow(1, 0, &value, nullptr), S_OK) << "the measured flag may be left out";
    EXPECT_EQ(lc->GetFlow(1, 0, nullptr, &real), E_INVALIDARG);
    expectReport(L"Flow");
    EXPECT_EQ(lc->GetCurrentPressure(1, 0, nullptr, nullptr), E_INVALIDARG);
    expectReport(L"pPressure");

    EXPECT_EQ(lc->CanLoadGradient(1, 0), E_FAIL);
    EXPECT_EQ(lc->SetAuxiliaryPumpFlow(1, 0, 0.75), S_OK);
    EXPECT_EQ(lc->SetAuxiliaryPumpFlow(1, 0, -1.0), E_FAIL);
    // The value 2 shows that the switch is not compared with 1: it reaches the channel as on.
    EXPECT_EQ(lc->SetAuxiliaryPump(1, 0, 2), S_OK) << "the switch's answer is ignored";
    EXPECT_EQ(p->calls.back(), "SetAuxiliaryPump:on");

    EXPECT_EQ(lc->OldMethod(1, 0, nullptr), E_INVALIDARG);
    expectReport(L"AName");
    CComBSTR name(L"Gradient 7");
    EXPECT_EQ(lc->OldMethod(1, 0, name), S_OK);
    EXPECT_EQ(p->oldName, CString(L"Gradient 7"));
    EXPECT_EQ(lc->OldMethod(2, 0, name), E_INVALIDARG) << "no device 2";
}

TEST_F(PumpObject, PumpInterfaceIsTheKindInterface) {
    IKvoBase* base = nullptr;
    ASSERT_EQ(lc->QueryInterface(IID_IKvoBase, reinterpret_cast<void**>(&base)), S_OK);
    // Equal addresses mean that the object answers IKvoBase with its ILC interface, so a caller
    // holding IKvoBase reaches the pump's overrides.
    EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(lc));
    base->Release();
    IUnknown* none = nullptr;
    EXPECT_EQ(lc->QueryInterface(IID_IVialIdentification, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(lc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(DIID_ILCEvents, &point), S_OK);
    if (point) point->Release();
    container->Release();
}

}  // namespace
