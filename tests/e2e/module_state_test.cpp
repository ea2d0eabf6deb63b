// Two modules in one process, each with its own module state, resources
// and statics; unloading one leaves the other working, and reloading runs
// the start-up again with fresh statics.
#include <memory>

#include "StateProbe.h"
#include "e2e_support.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

using station::Module;

struct Probe {
    std::unique_ptr<Module> module;
    IStateProbe* probe = nullptr;

    Probe(const std::string& path, REFCLSID clsid) : module(Module::load(path)) {
        const HRESULT hr = module->createInstance(clsid, IID_IStateProbe, reinterpret_cast<void**>(&probe));
        if (FAILED(hr) || !probe) throw std::runtime_error("no probe from " + path);
    }
    ~Probe() { release(); }

    void release() {
        if (probe) probe->Release();
        probe = nullptr;
    }

    std::wstring text(UINT id, HRESULT* result = nullptr) const {
        BSTR text = nullptr;
        const HRESULT hr = probe->LoadText(id, &text);
        if (result) *result = hr;
        std::wstring value = bstrText(text);
        SysFreeString(text);
        return value;
    }
    LONG bump() const {
        LONG count = -1;
        EXPECT_EQ(probe->Bump(&count), S_OK);
        return count;
    }
    std::pair<LONG, LONG> startCounts() const {
        LONG init = -1, statics = -1;
        EXPECT_EQ(probe->GetStartCounts(&init, &statics), S_OK);
        return {init, statics};
    }
    std::wstring appName() const {
        BSTR name = nullptr;
        EXPECT_EQ(probe->GetAppName(&name), S_OK);
        std::wstring value = bstrText(name);
        SysFreeString(name);
        return value;
    }
};

class ModuleState : public E2eTest {};

TEST_F(ModuleState, EachModuleKeepsItsOwnStateResourcesAndStatics) {
    auto a = std::make_unique<Probe>(kTestStateA, CLSID_StateProbeA);
    Probe b(kTestStateB, CLSID_StateProbeB);
    ASSERT_NE(a->module->handle(), b.module->handle());

    // The same string id answers each module's own text.
    EXPECT_EQ(a->text(IDS_STATE_WHO), L"I am module A");
    EXPECT_EQ(b.text(IDS_STATE_WHO), L"I am module B");
    EXPECT_EQ(a->text(IDS_STATE_ONLY_A), L"Only in module A");
    HRESULT missing = S_OK;
    EXPECT_EQ(b.text(IDS_STATE_ONLY_A, &missing), L"");
    EXPECT_EQ(missing, E_INVALIDARG) << "module B must not find module A's string";

    // Inside its entry points each module runs in its own module state.
    for (const Probe* p : {a.get(), &b}) {
        HINSTANCE instance = nullptr, resources = nullptr;
        EXPECT_EQ(p->probe->GetStateHandles(&instance, &resources), S_OK);
        EXPECT_EQ(instance, p->module->handle());
        EXPECT_EQ(resources, p->module->handle());
    }
    EXPECT_EQ(a->appName(), L"KvoTestStateA");
    EXPECT_EQ(b.appName(), L"KvoTestStateB");

    // Statics are per module.
    EXPECT_EQ(a->startCounts(), std::make_pair(LONG{1}, LONG{1}));
    EXPECT_EQ(b.startCounts(), std::make_pair(LONG{1}, LONG{1}));
    EXPECT_EQ(a->bump(), 1);
    EXPECT_EQ(a->bump(), 2);
    EXPECT_EQ(b.bump(), 1);

    // A module offers only its own class.
    IUnknown* other = nullptr;
    EXPECT_EQ(a->module->createInstance(CLSID_StateProbeB, IID_IUnknown, &other), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(other, nullptr);

    // Unload A; B goes on as before.
    a->release();
    ASSERT_TRUE(a->module->waitUntilUnloadable(std::chrono::seconds(5)));
    a->module->unload();
    EXPECT_FALSE(kvo::win::isLibraryMapped(kTestStateA));
    EXPECT_EQ(b.text(IDS_STATE_WHO), L"I am module B");
    EXPECT_EQ(b.bump(), 2);
    EXPECT_EQ(b.appName(), L"KvoTestStateB");

    // Reloading A runs its start-up again and its statics start afresh.
    a = std::make_unique<Probe>(kTestStateA, CLSID_StateProbeA);
    EXPECT_EQ(a->startCounts(), std::make_pair(LONG{1}, LONG{1}));
    EXPECT_EQ(a->bump(), 1);
    EXPECT_EQ(a->text(IDS_STATE_WHO), L"I am module A");
    EXPECT_EQ(a->appName(), L"KvoTestStateA");
    EXPECT_EQ(b.bump(), 3);
}

}  // namespace
}  // namespace kvo::e2e
