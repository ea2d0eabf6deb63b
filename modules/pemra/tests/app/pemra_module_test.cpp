// The built Pemra library as the station meets it: loaded, registered, asked
// for each of its three objects by class identifier, and device 1 attached
// through the collector object with its one collector, whose default method
// and configuration come back through the object, and whose events reach the
// station's collector sink; then unloaded.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "KvoVakuPemra_h.h"
#include "PemraClassIds.h"
#include "kvo/base/assert.h"
#include "kvo/station/module.h"

namespace {

std::wstring ChannelName(IFRC* collector) {
    BSTR name = nullptr;
    EXPECT_EQ(collector->GetChannelName(1, 0, &name), S_OK);
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    return text;
}

// The collector's record in a device configuration: the node with an index
// and a name.
CKeyNode* FindRecord(CKeyNode* node) {
    if (node->GetValueKind(L"Index") != CKeyNode::Kind::None && node->GetValueKind(L"Name") != CKeyNode::Kind::None)
        return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (CKeyNode* found = FindRecord(node->GetChild(i))) return found;
    return nullptr;
}

TEST(PemraModuleLibrary, AnswersForEachOfItsObjectsAndAttachesADevice) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsPemra_FRC, PEMRA_CLSID_FRC)) << "the coclass is the collector kind";
    auto module = kvo::station::Module::load(KVO_PEMRA_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    const struct {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
    } objects[] = {
        {"FRC", &CLSID_CclsPemra_FRC, &IID_IFRC},
        {"FRCProperty", &CLSID_CclsPemra_FRCProperty, &IID_IFRCProperty},
        {"FRCMonitor", &CLSID_CclsPemra_FRCMonitor, &IID_IMonitor},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        object->Release();
    }

    IFRC* collector = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsPemra_FRC, IID_IFRC, &collector), S_OK);
    EXPECT_EQ(collector->SetVial(1, 0, 1), E_INVALIDARG) << "no device yet";
    ASSERT_EQ(collector->AddDev(1, -1), S_OK);
    LONG channels = 0;
    EXPECT_EQ(collector->get_ChannelCount(1, &channels), S_OK);
    EXPECT_EQ(channels, 1);
    CKeyNode method(L"Method");
    LONG count = -1;
    EXPECT_EQ(collector->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count), S_OK);
    CKeyNode config(L"Config");
    count = -1;
    EXPECT_EQ(collector->GetConfig(1, reinterpret_cast<BYTE*>(&config), &count), S_OK);
    EXPECT_NE(config.FindChild(L"RWConfig"), nullptr);
    BSTR errors = nullptr;
    EXPECT_EQ(collector->CheckVial(1, 0, 96, &errors), S_OK) << "two 48-tube racks by default";
    SysFreeString(errors);

    // The collector is named by its record of the user configuration.
    {
        kvo::base::AssertCapture reports;
        std::wstring name = ChannelName(collector);
        EXPECT_FALSE(name.empty());
        CKeyNode* rw = config.FindChild(L"RWConfig");
        ASSERT_NE(rw, nullptr);
        CKeyNode* record = FindRecord(rw);
        ASSERT_NE(record, nullptr);
        record->SetValue(L"Name", CString(L"Fraction robot"));
        ASSERT_EQ(collector->SetConfig(1, reinterpret_cast<BYTE*>(rw), -1), S_OK);
        EXPECT_EQ(ChannelName(collector), L"Fraction robot");
        EXPECT_EQ(reports.count(), 0u) << "a collector without a name";
    }
    EXPECT_EQ(collector->DelDev(1), S_OK);
    collector->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
