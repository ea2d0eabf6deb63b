// The configurations and methods of the modules that read them from key
// trees (files on disk, the station's SetMethod and SetConfig), with the
// station's checks of a file against what the module itself keeps: the
// user configuration's refusals, the key-by-key comparison it tells when a
// module refuses a file, and the model a method file names.
//
// One program per module (KVO_CONFIG_MODULE picks it). Input: a JSON
// key-tree document.
//
// Any tree must load or be refused without a crash, in time linear in its
// size. What loads must write out and load again to an equal object, as the
// station's next read of the same file would; a method the module writes
// names that module as its model, so that the station never refuses the
// module's own file as another model's; a configuration the module writes
// holds no key the station calls unknown; the comparison tells at most a
// line per key of the two trees.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataClass.h"
#include "KeyNode.h"
// One module per program: the modules' cores are linked alone.
#if KVO_CONFIG_MODULE == 1
#include "QorClassIds.h"
#include "QorFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"qor", make<CQorFactory>(), {QOR_CLSID_DETECTOR, QOR_CLSID_PDADETECTOR}}
#elif KVO_CONFIG_MODULE == 2
#include "OrvexDADClassIds.h"
#include "OrvexDADFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"orvexdad", make<COrvexDADFactory>(), {ORVEXDAD_CLSID_DETECTOR, ORVEXDAD_CLSID_PDADETECTOR}}
#elif KVO_CONFIG_MODULE == 3
#include "PemraClassIds.h"
#include "PemraFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"pemra", make<CPemraFactory>(), {PEMRA_CLSID_FRC}}
#elif KVO_CONFIG_MODULE == 4
#include "GantuClassIds.h"
#include "GantuFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"gantu", make<CGantuFactory>(), {GANTU_CLSID_LC}}
#elif KVO_CONFIG_MODULE == 5
#include "HeliqClassIds.h"
#include "HeliqFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"heliq", make<CHeliqFactory>(), {HELIQ_CLSID_THERMOSTAT}}
#elif KVO_CONFIG_MODULE == 6
#include "UlmarDADClassIds.h"
#include "UlmarDADFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"ulmardad", make<CUlmarDADFactory>(), {ULMARDAD_CLSID_DETECTOR}}
#elif KVO_CONFIG_MODULE == 7
#include "UbraClassIds.h"
#include "UbraFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"ubra", make<CUbraFactory>(), {UBRA_CLSID_LC}}
#elif KVO_CONFIG_MODULE == 8
#include "NerioClassIds.h"
#include "NerioFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"nerio", make<CNerioFactory>(), {NERIO_CLSID_FRC}}
#elif KVO_CONFIG_MODULE == 9
#include "RiloHIDClassIds.h"
#include "RiloHIDFactory.h"
#define KVO_CONFIG_MODULE_ENTRY {"rilohid", make<CRiloHIDFactory>(), {RILOHID_CLSID_SIGNAL}}
#else
#error "KVO_CONFIG_MODULE picks the module"
#endif
#include "input_time_limit.h"
#include "keytree_input.h"
#include "kvo/station/config_check.h"
#include "kvo/station/run_support.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

struct Module {
    const char* model;  // as the station names it, lower case
    std::function<std::unique_ptr<CControlModuleFactory>()> factory;
    std::vector<GUID> methodKinds;
};

template <class Factory>
std::function<std::unique_ptr<CControlModuleFactory>()> make() {
    return [] { return std::make_unique<Factory>(); };
}

const Module kModule KVO_CONFIG_MODULE_ENTRY;

std::size_t nodeCount(const CKeyNode& node) {
    std::size_t n = 1;
    for (int i = 0; i < node.GetChildCount(); ++i) n += nodeCount(*node.GetChild(i));
    return n;
}

// The module's own tree of an object made without a file, as it reports it.
std::unique_ptr<CKeyNode> ownTree(CDataClass* fresh, const wchar_t* name) {
    std::unique_ptr<CDataClass> object(fresh);
    if (!object) return nullptr;
    auto tree = std::make_unique<CKeyNode>(name);
    if (!object->Save(tree.get())) fail();
    return tree;
}

// The station's comparison of a file with the module's own tree: at most a
// line for each key of either.
void compare(const CKeyNode& file, const CKeyNode* own) {
    if (!own) return;
    const std::vector<std::string> lines = kvo::station::keyTreeMismatches(file, *own, "");
    if (lines.size() > nodeCount(file) + nodeCount(*own)) fail();
}

// Loads `make(node)`; what loads must survive a save and a second load.
// Answers what it saved, or null.
std::unique_ptr<CKeyNode> roundTrip(const std::function<CDataClass*(CKeyNode*)>& make, CKeyNode* node) {
    std::unique_ptr<CDataClass> loaded(make(node));
    if (!loaded) return nullptr;
    auto saved = std::make_unique<CKeyNode>(L"saved");
    if (!loaded->Save(saved.get())) fail();
    std::unique_ptr<CDataClass> again(make(saved.get()));
    if (!again || !(*again == *loaded)) fail();
    return saved;
}

void checkModelName(const std::optional<std::string>& model) {
    if (!model) return;
    if (model->empty()) fail();
    for (char c : *model)
        if (c == '_' || std::isupper(static_cast<unsigned char>(c))) fail();
}

// Every check of one input; a second call does the same again.
void checkInput(const std::uint8_t* data, std::size_t size) {
    const Module& module = kModule;
    const std::unique_ptr<CKeyNode> tree = ParseFuzzKeyTree(data, size);
    if (!tree) return;
    const std::unique_ptr<CControlModuleFactory> factory = module.factory();

    checkModelName(kvo::station::methodModel(*tree));

    compare(*tree, ownTree(factory->CreateROConfig(nullptr), L"ROConfig").get());
    roundTrip([&](CKeyNode* n) { return factory->CreateROConfig(n); }, tree.get());

    const std::unique_ptr<CKeyNode> ownRw = ownTree(factory->CreateRWConfig(nullptr), L"RWConfig");
    if (!ownRw) fail();
    compare(*tree, ownRw.get());
    for (const std::string& line : kvo::station::configurationRefusals(*tree, *ownRw))
        if (line.empty()) fail();
    if (const auto saved = roundTrip([&](CKeyNode* n) { return factory->CreateRWConfig(n); }, tree.get()))
        for (const std::string& line : kvo::station::configurationRefusals(*saved, *ownRw))
            if (line.find("is not a key the module knows") != std::string::npos) fail();

    for (const GUID& kind : module.methodKinds) {
        compare(*tree, ownTree(factory->CreatePoolMethod(kind, nullptr), L"Method").get());
        const auto saved = roundTrip([&](CKeyNode* n) { return factory->CreatePoolMethod(kind, n); }, tree.get());
        if (!saved) continue;
        const std::optional<std::string> named = kvo::station::methodModel(*saved);
        if (named && *named != module.model) fail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    kvo::fuzz::WithinTimeBudget(kvo::fuzz::BudgetFor(size), [&] { checkInput(data, size); });
    return 0;
}
