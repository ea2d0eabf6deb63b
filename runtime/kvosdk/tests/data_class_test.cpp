// Data classes through the key tree and the station's JSON files: what is
// saved loads back equal, a node the class cannot use is refused and leaves
// the object as it was, and the method pool's common part is shared
// through the device.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"
#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

// The tree survives the station's file format unchanged.
std::unique_ptr<CKeyNode> throughJson(const CKeyNode& tree) {
    return kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(tree));
}

// Each stage is checked before the next: Save must succeed, the tree must survive the JSON trip,
// and only then is it loaded. A failure therefore shows whether the file format or Load lost a
// value. An ASSERT that fails leaves this helper, not the test, so the caller still goes on to its
// next configuration.
template <class T>
void expectRoundTrip(T& original) {
    CKeyNode tree(L"root");
    ASSERT_TRUE(original.Save(&tree));
    auto back = throughJson(tree);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == tree);
    // The target starts from SetDefault, so a key that Load misses leaves a default behind. That
    // shows up as a difference only where the original was given some other value, which is why
    // the callers set unusual ones.
    T loaded;
    loaded.SetDefault();
    ASSERT_TRUE(loaded.Load(back.get()));
    EXPECT_TRUE(loaded == original);
    EXPECT_TRUE(original == loaded);
}

// Adds a class name and no data, so the port and line settings these tests see behave as the base
// class makes them.
class SerialConfig : public CBaseSerialPipeConfig {
public:
    LPCTSTR GetClassName() const override { return L"SerialConfig"; }
};

// Equality is handed to SavedEqual, so the last two checks of expectRoundTrip are as strict for a
// channel as that function is.
class ChannelConfig : public CSubDeviceRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"ChannelConfig"; }
    bool operator==(const CDataClass& other) const override { return SavedEqual(other); }
};

class ChannelFacts : public CSubDeviceROConfig {
public:
    LPCTSTR GetClassName() const override { return L"ChannelFacts"; }
};

TEST(DataClass, EveryConfigurationRoundTripsThroughTheStationsFiles) {
    FakeRWConfig rw;
    rw.m_nGroup = 7;
    rw.m_nDetectors = 4;
    rw.m_nPDAs = 0;
    rw.m_strTitle = L"Säule \u00b5 1";
    rw.m_Tcp.SetAddress(127, 0, 0, 9, 4001);
    rw.m_Tcp.m_Address = {3, L"key", L"Port text"};
    rw.m_bStopLamps = true;
    rw.m_dOffset = -0.0;
    rw.m_Record = {0x00, 0xFF, 0x80, 0x0A};
    expectRoundTrip(rw);
    // These values break naive storage or comparison. A NaN is unequal to itself under ordinary
    // floating-point comparison, so both the key tree and the object have to compare by another
    // rule. JSON has no number literal for NaN or infinity, so the file format needs its own way
    // to write them. The smallest negative denormal turns into zero if too few digits are kept.
    for (double special : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::denorm_min(), 1e308}) {
        rw.m_dOffset = special;
        expectRoundTrip(rw);
    }

    FakeROConfig ro;
    ro.m_strSerial = L"SN-0042";
    expectRoundTrip(ro);

    SerialConfig serial;
    serial.m_nPort = 3;
    serial.m_nBaudRate = 115200;
    serial.m_nParity = 2;
    serial.m_nDataBits = 7;
    serial.m_nStopBits = 2;
    expectRoundTrip(serial);

    CTCPPipeConfig tcp;
    tcp.SetAddress(192, 168, 10, 250, 65535);
    expectRoundTrip(tcp);

    CUserUnits units;
    units.m_nUnits[CUserUnits::TEMPERATURE] = 2;
    // Unit values are kept as plain integers: -1 and 2147483647 both have to come back, so a range
    // check added to loading units would fail here.
    units.m_nUnits[CUserUnits::FLOW] = -1;
    units.m_nUnits[CUserUnits::TIME] = 0x7FFFFFFF;
    expectRoundTrip(units);

    ChannelConfig channel;
    // The loaded copy starts from SetDefault without an argument. What the 3 sets here must
    // therefore travel through the tree, or the compared values differ.
    channel.SetDefault(3);
    channel.m_strName = L"UV 254";
    channel.m_Units.m_nUnits[CUserUnits::PRESSURE] = 4;
    expectRoundTrip(channel);

    ChannelFacts facts;
    facts.m_strName = L"lamp";
    facts.m_nValue = -12;
    expectRoundTrip(facts);
}

// The name has to be the first child, not merely present, so Save must write it before the values.
// A class whose GetClassName answers null gets no such node at all, not even an empty one.
TEST(DataClass, SaveWritesTheClassNameFirstAndUnnamedClassesWriteNone) {
    CKeyNode tree(L"root");
    CTCPPipeConfig tcp;
    ASSERT_TRUE(tcp.Save(&tree));
    ASSERT_GT(tree.GetChildCount(), 0);
    EXPECT_STREQ(tree.GetChild(0)->GetName(), L"ClassName");
    CString name;
    EXPECT_TRUE(tree.GetValue(L"ClassName", name));
    EXPECT_EQ(name, CString(L"CTCPPipeConfig"));

    CKeyNode unitsTree(L"units");
    CUserUnits units;
    EXPECT_EQ(units.GetClassName(), nullptr);
    ASSERT_TRUE(units.Save(&unitsTree));
    EXPECT_EQ(unitsTree.FindChild(L"ClassName"), nullptr);
}

TEST(DataClass, NullNodesAreRefused) {
    FakeRWConfig rw;
    CTCPPipeConfig tcp;
    CUserUnits units;
    // The list's type is spelled out because the three pointers have different types and none
    // could be deduced. Going through the base pointer makes one loop cover the three classes.
    for (CDataClass* d : std::initializer_list<CDataClass*>{&rw, &tcp, &units}) {
        EXPECT_FALSE(d->Load(nullptr));
        EXPECT_FALSE(d->Save(nullptr));
        EXPECT_FALSE(d->LoadChild(L"x", nullptr));
        EXPECT_FALSE(d->SaveChild(nullptr, nullptr));
    }
    CKeyNode tree(L"root");
    // A valid parent that lacks the named child is refused like a null parent, so a caller cannot
    // tell the two apart by the result.
    EXPECT_FALSE(rw.LoadChild(L"missing", &tree));
}

// Stored settings are outside input: values no line or socket can take are
// refused, and the object keeps what it had.
TEST(DataClass, PipeSettingsOutOfRangeAreRefusedAndLeaveTheObjectUnchanged) {
    struct Case {
        const wchar_t* key;
        long value;
    };
    // Values here lie outside what the other tests load: data bits 4 and 9 are refused while 7
    // loads, stop bits -1 and 3 are refused while 2 loads.
    const Case serialCases[] = {{L"Port", 0},     {L"Port", 256},  {L"BaudRate", 0}, {L"Parity", 5},
                                {L"DataBits", 4}, {L"DataBits", 9}, {L"StopBits", 3}, {L"StopBits", -1}};
    for (const Case& c : serialCases) {
        SerialConfig serial;
        serial.m_nPort = 2;
        CKeyNode tree(L"root");
        // A complete valid tree is saved first and then a single key is overwritten, so the
        // refusal can come from that key alone. With DataBits set to 9, the tree still offers the
        // valid port 2, yet the target must keep its 5. Load therefore has to check the whole set
        // before it assigns a member; assigning while reading would leave 2 behind.
        serial.Save(&tree);
        tree.SetValue(c.key, c.value);
        SerialConfig target;
        target.m_nPort = 5;
        EXPECT_FALSE(target.Load(&tree)) << c.key << "=" << c.value;
        EXPECT_EQ(target.m_nPort, 5) << c.key;
        EXPECT_EQ(target.m_nBaudRate, 19200) << c.key;
    }
    // The two values sit directly outside the 16-bit port range of 0 to 65535. The tree holds
    // nothing but the port, and missing keys alone do not make Load fail, so the refusal is due to
    // the value.
    for (long port : {-1L, 65536L}) {
        CKeyNode tree(L"root");
        tree.SetValue(L"IPPort", port);
        CTCPPipeConfig tcp;
        tcp.SetAddress(10, 0, 0, 1, 80);
        EXPECT_FALSE(tcp.Load(&tree)) << port;
        EXPECT_EQ(tcp.GetPort(), 80);
    }
    // A port written as text is not a number: the key does not read, the
    // old port stays and the rest loads.
    CKeyNode textPort(L"root");
    textPort.SetValue(L"IPPort", L"80");
    CTCPPipeConfig tcp;
    tcp.SetPort(81);
    EXPECT_TRUE(tcp.Load(&textPort));
    EXPECT_EQ(tcp.GetPort(), 81);
}

// Port numbers count from 1 and the index from 0, so port 4 gives index 3. The unset port -1 needs
// its own case: plain subtraction would give -2, while the test wants -1 and an empty address
// text.
TEST(DataClass, SerialDefaultsAndPortIndex) {
    SerialConfig serial;
    EXPECT_EQ(serial.m_nPort, -1);
    EXPECT_EQ(serial.m_nBaudRate, 19200);
    EXPECT_EQ(serial.m_nParity, 0);
    EXPECT_EQ(serial.m_nDataBits, 8);
    EXPECT_EQ(serial.m_nStopBits, 0);
    EXPECT_EQ(serial.GetPortIndex(), -1);
    EXPECT_EQ(serial.GetAddressText(), CString());
    serial.m_nPort = 4;
    EXPECT_EQ(serial.GetPortIndex(), 3);
    EXPECT_EQ(serial.GetAddressText(), CString(L"COM4"));
    EXPECT_EQ(serial.GetPipeType(), 2);
}

TEST(DataClass, TcpAddressTextAndParsing) {
    CTCPPipeConfig tcp;
    tcp.SetAddress(127, 0, 0, 12, 10001);
    // The first part of the address sits in the highest byte: 127 is 0x7F and 12 is 0x0C, which
    // gives 0x7F00000C.
    EXPECT_EQ(tcp.GetAddress(), 0x7F00000Cu);
    EXPECT_EQ(tcp.GetAddressText(), CString(L"127.0.0.12:10001"));
    EXPECT_EQ(tcp.GetHostText(), CString(L"127.0.0.12"));

    struct Case {
        const wchar_t* text;
        bool ok;
        DWORD address;
        long port;
    };
    // Text without a port is accepted and ends with 10001, the port set beforehand. Once a colon
    // is there, a port in range must follow and nothing may come after it. The last entry begins
    // with an Arabic-Indic digit, which must not pass as a 1.
    const Case cases[] = {
        {L"10.1.2.3:502", true, 0x0A010203u, 502},  {L"10.1.2.3", true, 0x0A010203u, 10001},
        {L"256.1.2.3", false, 0, 0},                {L"1.2.3", false, 0, 0},
        {L"1.2.3.4:", false, 0, 0},                 {L"1.2.3.4:65536", false, 0, 0},
        {L"1.2.3.4x", false, 0, 0},                 {L"", false, 0, 0},
        {L"1.2.3.4:80:81", false, 0, 0},            {L"\u0661.2.3.4", false, 0, 0},
    };
    for (const Case& c : cases) {
        CTCPPipeConfig t;
        t.SetAddress(127, 0, 0, 12, 10001);
        EXPECT_EQ(t.SetAddressText(c.text), c.ok) << CStringA(c.text).GetString();
        if (c.ok) {
            EXPECT_EQ(t.GetAddress(), c.address);
            EXPECT_EQ(t.GetPort(), c.port);
        } else {
            EXPECT_EQ(t.GetAddress(), 0x7F00000Cu);
            EXPECT_EQ(t.GetPort(), 10001);
        }
    }
}

TEST(DataClass, ComparisonsSeeAChangeInEveryValueKind) {
    FakeRWConfig base;
    base.m_Record = {1, 2};
    // Copies the base, confirms that the copy is equal, applies one change and answers whether the
    // comparison noticed it. Without the check in between, an incomplete copy could pass for a
    // noticed change.
    auto differs = [&](auto change) {
        FakeRWConfig other;
        static_cast<CDataClass&>(other) = base;
        EXPECT_TRUE(other == base);
        change(other);
        return !(other == base);
    };
    EXPECT_TRUE(differs([](FakeRWConfig& c) { c.m_nDetectors = 3; }));
    EXPECT_TRUE(differs([](FakeRWConfig& c) { c.m_strTitle = L"x"; }));
    EXPECT_TRUE(differs([](FakeRWConfig& c) { c.m_bStopLamps = true; }));
    EXPECT_TRUE(differs([](FakeRWConfig& c) { c.m_dOffset = -0.0; }));  // bit for bit
    // The record becomes 1, 2, 0 against 1, 2, so the length has to count as well as the bytes.
    EXPECT_TRUE(differs([](FakeRWConfig& c) { c.m_Record.push_back(0); }));
    EXPECT_TRUE(differs([](FakeRWConfig& c) { c.m_Tcp.SetPort(1); }));
    // The counter-check: with no change the answer must be false, so the results above come from
    // the changes themselves.
    EXPECT_FALSE(differs([](FakeRWConfig&) {}));
}

TEST(DataClass, ConfigurationCopiesAndComparisonsCoverEveryField) {
    FakeRWConfig a;
    a.m_nGroup = 3;
    a.m_strTitle = L"A";
    a.m_Tcp.SetAddress(127, 0, 0, 5, 1);
    FakeRWConfig b;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(b.CopyFrom(&a));
    EXPECT_TRUE(a == b);
    b.m_Tcp.SetPort(2);
    EXPECT_FALSE(a == b);
    static_cast<CDataClass&>(b) = a;
    EXPECT_TRUE(a == b);
    // Another class never compares equal.
    FakeROConfig ro;
    EXPECT_FALSE(static_cast<const CDataClass&>(a) == static_cast<const CDataClass&>(ro));
    EXPECT_FALSE(b.CopyFrom(nullptr));
}

// A module's configuration that keeps a member it never saves and copies
// itself member by member.
class MemberCopiedConfig : public FakeRWConfig {
public:
    // The qualified call runs the base class's copy; an unqualified assignment through the virtual
    // operator would call this function again without end. The source may be any data class, so
    // the cast decides whether there is an own member to copy, and otherwise m_strLastTest keeps
    // its value.
    CDataClass& operator=(const CDataClass& other) override {
        CRWConfig::operator=(other);
        if (auto* same = dynamic_cast<const MemberCopiedConfig*>(&other)) m_strLastTest = same->m_strLastTest;
        return *this;
    }
    CString m_strLastTest;
};

TEST(DataClass, AWholeCopyKeepsWhatTheClassCopiesButNeverSaves) {
    MemberCopiedConfig a;
    a.m_nGroup = 4;
    a.m_strLastTest = L"SN 1234";
    MemberCopiedConfig b;
    // CopyFrom has to reach the overridden operator. A copy made by saving and loading would still
    // bring the group 4 but would lose the text, which is never saved.
    ASSERT_TRUE(b.CopyFrom(&a));
    EXPECT_EQ(b.m_nGroup, 4);
    EXPECT_EQ(b.m_strLastTest, L"SN 1234");
    MemberCopiedConfig c;
    static_cast<CRWConfig&>(c) = a;
    EXPECT_EQ(c.m_strLastTest, L"SN 1234");
}

// ---- methods ----------------------------------------------------------------------------

TEST(MethodPool, LoadAndSaveBothPartsAndTheDescription) {
    FakePool pool;
    pool.SetDefault();
    pool.m_strMethodText = L"gradient 1";
    pool.m_Common.m_dRate = 20.0;
    pool.m_Specific.m_dRange = 5.5;
    CKeyNode tree(L"m");
    ASSERT_TRUE(pool.Save(&tree));
    auto back = throughJson(tree);
    FakePool loaded;
    loaded.SetDefault();
    ASSERT_TRUE(loaded.Load(back.get()));
    EXPECT_TRUE(loaded == pool);
    EXPECT_EQ(loaded.m_Common.m_dRate, 20.0);
    EXPECT_EQ(loaded.m_Specific.m_dRange, 5.5);
    EXPECT_EQ(loaded.m_strMethodText, CString(L"gradient 1"));

    // The specific part's key missing: false, but the common part loaded.
    CKeyNode partial(L"m");
    partial.SetValue(L"Rate", 50.0);
    FakePool p2;
    p2.SetDefault();
    // Unlike the pipe settings, a pool's failed Load is not undone: the rate of 50 is already in
    // the common part, while the range stays at its default of 10000. A caller that gets false may
    // hold a half-loaded pool.
    EXPECT_FALSE(p2.Load(&partial));
    EXPECT_EQ(p2.m_Common.m_dRate, 50.0);
    EXPECT_EQ(p2.m_Specific.m_dRange, 10000.0);
}

// The capture collects the report so that the test can inspect it. Source name and number are
// compared literally, so changing either in the reporting code breaks this test.
TEST(MethodPool, ComparingWithAnotherDataClassReportsAndAnswersFalse) {
    kvo::base::AssertCapture asserts;
    FakePool pool;
    FakeRWConfig config;
    EXPECT_FALSE(static_cast<const CDataClass&>(pool) == static_cast<const CDataClass&>(config));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].source, L"CCommonMethods");
    EXPECT_EQ(asserts.reports()[0].line, 463);
}

TEST(MethodPool, PoolsAttachedAtOneIndexShareTheDevicesCommonPart) {
    FakeModule module("pool");
    AFX_MANAGE_STATE(&module.state);
    FakeDevice* device = module.addDevice(1);
    ASSERT_NE(device, nullptr);
    CSubDevice* sub = device->GetSubDevice(0, CLSID_FakeDetector);
    ASSERT_NE(sub, nullptr);
    // Every channel's method already holds a reference on slot 0.
    CCommonMethod* shared = device->GetSharedCommonMethod(0);
    ASSERT_NE(shared, nullptr);
    const int channels = device->GetSubDeviceCount();
    EXPECT_EQ(shared->GetRefCount(), channels);

    FakePool a, b;
    ASSERT_TRUE(a.AttachToDevice(3, sub));
    ASSERT_TRUE(b.AttachToDevice(3, sub));
    ASSERT_NE(device->GetSharedCommonMethod(3), nullptr);
    EXPECT_EQ(device->GetSharedCommonMethod(3)->GetRefCount(), 2);
    // GetCommon leads to the shared object once a pool is attached, whereas m_Common stays the
    // pool's own. A write through one pool is therefore seen by the other at once.
    static_cast<FakeCommon*>(a.GetCommon())->m_dRate = 42.0;
    EXPECT_EQ(static_cast<FakeCommon*>(b.GetCommon())->m_dRate, 42.0);
    EXPECT_EQ(b.m_Common.m_dRate, 10.0);  // b's own part untouched

    // Index -1 with no subdevice detaches. The count falls from 2 to 1 and the slot keeps its
    // object; the second detach takes it to 0 and the slot becomes null.
    ASSERT_TRUE(a.AttachToDevice(-1, nullptr));
    ASSERT_NE(device->GetSharedCommonMethod(3), nullptr);
    EXPECT_EQ(device->GetSharedCommonMethod(3)->GetRefCount(), 1);
    ASSERT_TRUE(b.AttachToDevice(-1, nullptr));
    EXPECT_EQ(device->GetSharedCommonMethod(3), nullptr);
}

TEST(MethodPool, SharedSlotsOutOfRangeReportAndShareNothing) {
    FakeModule module("slots");
    AFX_MANAGE_STATE(&module.state);
    FakeDevice* device = module.addDevice(1);
    kvo::base::AssertCapture asserts;
    // The function returns a reference to a pointer, so even a refused index has to yield
    // something the caller can write to. That place must read null again on the next refused call.
    CCommonMethod*& bad = device->GetSharedCommonMethod(36);
    EXPECT_EQ(bad, nullptr);
    bad = new FakeCommon;  // a caller writing into it
    CCommonMethod*& again = device->GetSharedCommonMethod(-1);
    EXPECT_EQ(again, nullptr);  // what was written there is gone
    EXPECT_EQ(asserts.count(), 2u);
    // Starts at 1 because the channels' own methods hold slot 0. The remaining slots must still be
    // empty, which shows that the write above landed in none of them.
    for (int i = 1; i < CDevice::kSharedCommonSlots; ++i) EXPECT_EQ(device->GetSharedCommonMethod(i), nullptr) << i;
}

// ---- texts and the station's trees ----------------------------------------------------------

TEST(TextMap, ReadsDecimalIdsAndSkipsWhatIsNoPair) {
    CKeyNode data(L"data");
    CKeyNode* texts = data.AddChild(L"TextMap");
    texts->SetValue(L"10001", L"Vendor");
    texts->SetValue(L"10000", L"Title");
    texts->SetValue(L"-5", L"negative");
    texts->SetValue(L"12x", L"junk");
    texts->SetValue(L"99999999999999", L"too big");
    texts->SetValue(L"7", 7L);  // no text
    texts->SetValue(L"", L"empty name");
    CTextMap map;
    // Three of the seven entries count: -5, 10000 and 10001. "12x" must be dropped whole and not
    // read as 12, which the failed lookup of 12 confirms. The ids come out ascending although
    // 10001 was entered first.
    EXPECT_EQ(ReadTextMap(&data, map), 3);
    ASSERT_EQ(map.GetCount(), 3);
    std::vector<int> ids;
    for (const auto& [id, text] : map) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{-5, 10000, 10001}));
    CString text;
    EXPECT_TRUE(map.Lookup(10000, text));
    EXPECT_EQ(text, CString(L"Title"));
    EXPECT_FALSE(map.Lookup(12, text));
    EXPECT_EQ(ReadTextMap(nullptr, map), 0);
    CKeyNode none(L"none");
    EXPECT_EQ(ReadTextMap(&none, map), 0);
}

TEST(ConfigTree, WritersPutConfigurationsAndTheDeviceWhereTheStationReadsThem) {
    FakeModule module("tree");
    AFX_MANAGE_STATE(&module.state);
    FakeDevice* device = module.addDevice(4);
    device->GetFakeConfig()->m_nGroup = 9;
    static_cast<FakeROConfig*>(device->GetROConfig())->m_strSerial = L"SN9";
    device->GetSubDevice(1, CLSID_FakeDetector)->SetName(L"second");

    CKeyNode data(L"data");
    ASSERT_TRUE(WriteConfigToTree(&data, 0, false, device->GetRWConfig(), device->GetROConfig()));
    ASSERT_TRUE(WriteDeviceToTree(&data, device));
    auto back = throughJson(data);
    ASSERT_TRUE(back);

    FakeRWConfig rw;
    EXPECT_TRUE(rw.LoadChild(L"RWConfig", back.get()));
    EXPECT_TRUE(rw == *device->GetRWConfig());
    FakeROConfig ro;
    EXPECT_TRUE(ro.LoadChild(L"ROConfig", back.get()));
    EXPECT_EQ(ro.m_strSerial, CString(L"SN9"));

    CKeyNode* dev = back->FindChild(L"Device");
    ASSERT_NE(dev, nullptr);
    long value = 0;
    EXPECT_TRUE(dev->GetValue(L"DevNo", value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(dev->GetValue(L"Group", value));
    EXPECT_EQ(value, 9);
    // Channels are grouped under a node named by the GUID text of their type, with names numbered
    // from 0, so the channel at index 1 is Name1. The condition avoids calling through a null
    // node, letting the assertion below report a missing one.
    CKeyNode* detectors = dev->FindChild(L"Channels") ? dev->FindChild(L"Channels")->FindChild(
                                                            kvo::win::guidToString(CLSID_FakeDetector).c_str())
                                                      : nullptr;
    ASSERT_NE(detectors, nullptr);
    EXPECT_TRUE(detectors->GetValue(L"Count", value));
    EXPECT_EQ(value, 2);
    CString name;
    EXPECT_TRUE(detectors->GetValue(L"Name1", name));
    EXPECT_EQ(name, CString(L"second"));
    EXPECT_EQ(GetDeviceGroup(4), 9);
    EXPECT_EQ(GetDeviceGroup(5), 0);

    // The changeable configuration is required, while the read-only one may be null, as the last
    // call shows.
    EXPECT_FALSE(WriteConfigToTree(nullptr, 0, false, device->GetRWConfig(), nullptr));
    EXPECT_FALSE(WriteConfigToTree(&data, 0, false, nullptr, nullptr));
    EXPECT_FALSE(WriteDeviceToTree(&data, nullptr));
    EXPECT_TRUE(SaveConfigToKey(&data, 0, true, device->GetRWConfig(), nullptr));
}

}  // namespace
