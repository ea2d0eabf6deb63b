// The common method's records: defaults, the stored tree (a round trip,
// missing keys, the old 52-byte configuration layout, repairs of values
// no instrument has, short records), copy and comparison, and the JSON
// file the station keeps methods in.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "KeyNode.h"
#include "TavraCommonDetectorMethod.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

// A method whose every part differs from the defaults.
CTavraCommonDetectorMethod changedMethod() {
    CTavraCommonDetectorMethod m;
    m.m_dRate = 20.0;
    m.m_ModePars = {2, 1, 2};
    m.m_ConfigPars.wChannelRate = 20;
    m.m_ConfigPars.wSpectrumRate = 5;
    m.m_ConfigPars.wReserved20 = 0x1234;
    m.m_ConfigPars.AnalogOutput[3] = {-100, 3, 9};
    m.m_ConfigPars.nThresholdS2 = -50;
    m.m_ConfigPars.nDisplayBrightness = 8;
    m.m_ChannelPars[7] = {500, 4, 600, 20, 1};
    m.m_SpectrumPars = {210, 600, 4, 650, 30, 7, 1};
    m.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    m.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_OFF;
    m.m_bStartAutozero = true;
    return m;
}

TEST(TavraCommonMethod, Defaults) {
    CTavraCommonDetectorMethod m;
    EXPECT_EQ(m.m_dRate, 10.0);
    EXPECT_EQ(m.GetRefCount(), 0);
    EXPECT_EQ(m.m_ModePars.wSpeedMode, 1);
    const TAVRA_CONFIG_PARS& c = m.m_ConfigPars;
    EXPECT_EQ(c.AnalogOutput[2].nChannel, 2);
    EXPECT_EQ(c.AnalogOutput[2].nRatio, 6);
    EXPECT_EQ(c.wSpectrumRate, 10);
    EXPECT_EQ(c.wChannelRate, 10);
    EXPECT_EQ(c.wTimeConstant, 1000);
    EXPECT_EQ(c.nLampPreset, 3);
    EXPECT_EQ(c.nSoundFlags, 15);
    EXPECT_EQ(c.wFanVoltage, 12000);
    EXPECT_EQ(c.wIlluminatorTemp, 400);
    EXPECT_EQ(c.nDigitalOutputMode, 1);
    EXPECT_EQ(c.nThresholdS1, 1000);
    EXPECT_EQ(c.nThresholdS2, 2000);
    const WORD wavelengths[] = {230, 254, 298, 380, 230, 254, 298, 380};
    for (int i = 0; i < TAVRA_CHANNEL_COUNT; ++i) {
        EXPECT_EQ(m.m_ChannelPars[i].wSampleWL, wavelengths[i]) << i;
        EXPECT_EQ(m.m_ChannelPars[i].wRefWL, 440) << i;
    }
    EXPECT_EQ(m.m_SpectrumPars.wStartWL, 200);
    EXPECT_EQ(m.m_SpectrumPars.wStopWL, 800);
    EXPECT_EQ(m.m_SpectrumPars.dwRefUse, 0u);
    EXPECT_FALSE(m.m_bStartAutozero);
    // SetDefault brings a changed method back to exactly a new one.
    CTavraCommonDetectorMethod changed = changedMethod();
    changed.SetDefault();
    EXPECT_TRUE(changed == m);
}

TEST(TavraCommonMethod, SaveLoadRoundTripKeepsEveryByte) {
    CTavraCommonDetectorMethod source = changedMethod();
    CKeyNode node(L"method");
    source.Save(&node);
    EXPECT_EQ(node.GetValueSize(L"DB_ModePars"), 4);
    EXPECT_EQ(node.GetValueSize(L"DB_ConfigPars"), 56);
    EXPECT_EQ(node.GetValueSize(L"DB_ChannelsPars"), 96);
    EXPECT_EQ(node.GetValueSize(L"DB_SpetrumPars"), 16);
    long version = 0;
    EXPECT_TRUE(node.GetValue(L"DB_DriverVer", &version));
    EXPECT_EQ(version, 206);

    CTavraCommonDetectorMethod loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == source);
    EXPECT_FALSE(loaded == CTavraCommonDetectorMethod());
    EXPECT_EQ(loaded.m_ConfigPars.wReserved20, 0x1234);
    EXPECT_EQ(loaded.m_ConfigPars.nDisplayBrightness, 8);  // full brightness is a setting, not damage
}

TEST(TavraCommonMethod, MissingKeysKeepTheirMembersAndFailTheLoad) {
    const CTavraCommonDetectorMethod source = changedMethod();
    const wchar_t* keys[] = {L"DB_ModePars", L"DB_ConfigPars", L"DB_ChannelsPars", L"DB_SpetrumPars",
                             L"DB_PriLamp",  L"DB_SecLamp",    L"DB_StartAutozero"};
    for (const wchar_t* missing : keys) {
        CKeyNode node(L"method");
        CTavraCommonDetectorMethod(source).Save(&node);
        ASSERT_TRUE(node.RemoveChild(missing));
        CTavraCommonDetectorMethod loaded;
        EXPECT_FALSE(loaded.Load(&node)) << missing;
        // Everything else was read: only the missing member kept its default.
        CTavraCommonDetectorMethod expected(source);
        const CTavraCommonDetectorMethod fresh;
        const std::wstring key = missing;
        if (key == L"DB_ModePars") expected.m_ModePars = fresh.m_ModePars;
        if (key == L"DB_ConfigPars") expected.m_ConfigPars = fresh.m_ConfigPars;
        if (key == L"DB_ChannelsPars") std::memcpy(expected.m_ChannelPars, fresh.m_ChannelPars, 96);
        if (key == L"DB_SpetrumPars") expected.m_SpectrumPars = fresh.m_SpectrumPars;
        if (key == L"DB_PriLamp") expected.m_nPriLamp = fresh.m_nPriLamp;
        if (key == L"DB_SecLamp") expected.m_nSecLamp = fresh.m_nSecLamp;
        if (key == L"DB_StartAutozero") expected.m_bStartAutozero = fresh.m_bStartAutozero;
        EXPECT_TRUE(loaded == expected) << missing;
    }
}

TEST(TavraCommonMethod, WithoutTheRateNothingIsRead) {
    CKeyNode node(L"method");
    changedMethod().Save(&node);
    ASSERT_TRUE(node.RemoveChild(L"MET_DBTREE_dRate"));
    CTavraCommonDetectorMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    EXPECT_TRUE(loaded == CTavraCommonDetectorMethod());

    // The older rate key still opens the method.
    node.SetValue(L"Rate", 5.0);
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_dRate, 5.0);
    EXPECT_TRUE(loaded.m_bStartAutozero);

    // Only a rate: taken, the rest stays at the defaults, the load fails.
    CKeyNode onlyRate(L"method");
    onlyRate.SetValue(L"MET_DBTREE_dRate", 2.0);
    CTavraCommonDetectorMethod partial;
    EXPECT_FALSE(partial.Load(&onlyRate));
    EXPECT_EQ(partial.m_dRate, 2.0);
    partial.m_dRate = 10.0;
    EXPECT_TRUE(partial == CTavraCommonDetectorMethod());
    EXPECT_FALSE(partial.Load(nullptr));
}

TEST(TavraCommonMethod, ModeValuesAndLampRequestsBeyondTheInstrumentsAreRepaired) {
    CKeyNode node(L"method");
    CTavraCommonDetectorMethod().Save(&node);
    const BYTE mode[4] = {5, 0, 3, 9};
    node.SetValue(L"DB_ModePars", mode, 4);
    CTavraCommonDetectorMethod loaded;
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_ModePars.wSpeedMode, 2);
    EXPECT_EQ(loaded.m_ModePars.nLampTurnMode, 1);
    EXPECT_EQ(loaded.m_ModePars.nNegativeRange, 2);

    // A lamp request that is none keeps the lamp as it is.
    node.SetValue(L"DB_PriLamp", 7L);
    node.SetValue(L"DB_SecLamp", -1L);
    loaded.m_nPriLamp = loaded.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_ON;
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_nPriLamp, CTavraCommonDetectorMethod::LAMP_KEEP);
    EXPECT_EQ(loaded.m_nSecLamp, CTavraCommonDetectorMethod::LAMP_KEEP);
}

// A 52-byte record of the old layout, built field by field.
std::vector<BYTE> oldConfigRecord() {
    std::vector<BYTE> old(52, 0);
    for (int k = 0; k < 4; ++k) {
        old[4 * k] = static_cast<BYTE>(10 * (k + 1));  // offset mV, low byte
        old[4 * k + 2] = 1;                             // ratio
        old[4 * k + 3] = static_cast<BYTE>(k + 4);      // channel E..H
    }
    old[16] = 20;          // the one sample rate
    old[18] = 0xD0;        // time constant 2000 ms (0x07D0)
    old[19] = 0x07;
    old[22] = 2;           // lamp preset W
    old[23] = 5;           // math function 1
    old[24] = 3;           // math function 2
    old[26] = 6;           // brightness
    old[30] = 9;           // sound flags
    old[31] = 3;           // fan mode
    old[38] = 2;           // leakage mode
    old[39] = 0;           // reserved
    old[40] = 1;           // digital input 1
    old[44] = 0xF4;        // threshold S1 500 mAU
    old[45] = 0x01;
    return old;
}

TEST(TavraCommonMethod, TheOld52ByteLayoutIsConverted) {
    const std::vector<BYTE> old = oldConfigRecord();
    // Stored as 52 bytes, and padded to 56 bytes, where the shifted fields
    // give the old layout away (read as the current layout, reserved byte
    // 43 is not 0).
    std::vector<BYTE> padded = old;
    padded[43] = 1;  // the old layout's digital output channel
    padded.resize(56, 0);
    for (const auto& stored : {old, padded}) {
        CKeyNode node(L"method");
        CTavraCommonDetectorMethod().Save(&node);
        node.SetValue(L"DB_ConfigPars", stored);
        CTavraCommonDetectorMethod loaded;
        EXPECT_TRUE(loaded.Load(&node)) << stored.size();
        const TAVRA_CONFIG_PARS& c = loaded.m_ConfigPars;
        EXPECT_EQ(c.AnalogOutput[1].nOffset, 20);
        EXPECT_EQ(c.AnalogOutput[1].nChannel, 5);
        EXPECT_EQ(c.wSpectrumRate, 20);
        EXPECT_EQ(c.wChannelRate, 20);
        EXPECT_EQ(c.wReserved20, 0);
        EXPECT_EQ(c.wTimeConstant, 2000);
        EXPECT_EQ(c.nLampPreset, 2);
        EXPECT_EQ(c.nMathFunction1, 5);
        EXPECT_EQ(c.nMathFunction2, 3);
        EXPECT_EQ(c.nDisplayBrightness, 6);
        EXPECT_EQ(c.nSoundFlags, 9);
        EXPECT_EQ(c.nFanMode, 3);
        EXPECT_EQ(c.nLeakageMode, 2);
        EXPECT_EQ(c.nReserved43, 0);
        EXPECT_EQ(c.nDigitalInputMode[0], 1);
        EXPECT_EQ(c.nThresholdS1, 500);
        EXPECT_EQ(c.nDigitalOutputChannel, stored.size() == 56 ? 1 : 0);
    }
    // And back: the old layout carries the channel rate.
    CTavraCommonDetectorMethod m;
    m.m_ConfigPars.wChannelRate = 50;
    m.m_ConfigPars.wSpectrumRate = 2;
    BYTE back[52];
    TavraConfigParsToOld(m.m_ConfigPars, back);
    EXPECT_EQ(back[16], 50);
    TAVRA_CONFIG_PARS again{};
    TavraConfigParsFromOld(back, again);
    EXPECT_EQ(again.wSpectrumRate, 50);
    EXPECT_EQ(again.nThresholdS2, m.m_ConfigPars.nThresholdS2);
}

TEST(TavraCommonMethod, CurrentLayoutValuesOutsideTheListsAreRepaired) {
    CTavraCommonDetectorMethod m;
    m.m_ConfigPars.AnalogOutput[1].nChannel = 12;
    m.m_ConfigPars.AnalogOutput[1].nRatio = 9;
    m.m_ConfigPars.nDisplayBrightness = 200;
    CKeyNode node(L"method");
    m.Save(&node);
    CTavraCommonDetectorMethod loaded;
    EXPECT_TRUE(loaded.Load(&node));
    // Neither field is a sign of the old layout: the record stays where it is.
    EXPECT_EQ(loaded.m_ConfigPars.AnalogOutput[1].nChannel, 0);
    EXPECT_EQ(loaded.m_ConfigPars.AnalogOutput[1].nRatio, 2);
    EXPECT_EQ(loaded.m_ConfigPars.nDisplayBrightness, 4);
    EXPECT_EQ(loaded.m_ConfigPars.wTimeConstant, 1000);
    EXPECT_EQ(loaded.m_ConfigPars.nThresholdS2, 2000);
}

TEST(TavraCommonMethod, ShortRecordsAreRefusedNotHalfRead) {
    const CTavraCommonDetectorMethod source = changedMethod();
    struct Row {
        const wchar_t* key;
        size_t size;
    };
    const Row rows[] = {{L"DB_ModePars", 3}, {L"DB_ConfigPars", 51}, {L"DB_ChannelsPars", 95}, {L"DB_SpetrumPars", 8}};
    for (const auto& r : rows) {
        CKeyNode node(L"method");
        CTavraCommonDetectorMethod(source).Save(&node);
        node.SetValue(r.key, std::vector<BYTE>(r.size, 0xEE));
        CTavraCommonDetectorMethod loaded;
        EXPECT_FALSE(loaded.Load(&node)) << r.key;
        CKeyNode again(L"method");
        loaded.Save(&again);
        std::vector<BYTE> defaults, stored;
        CKeyNode fresh(L"method");
        CTavraCommonDetectorMethod().Save(&fresh);
        fresh.GetValue(r.key, &defaults);
        again.GetValue(r.key, &stored);
        EXPECT_EQ(stored, defaults) << r.key;
    }
}

TEST(TavraCommonMethod, AnyStoredRecordLoadsIntoInstrumentRanges) {
    // Stored methods are outside input: random bytes of every length, and
    // values of the wrong kind, must load into settings an instrument has.
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        CKeyNode node(L"method");
        CTavraCommonDetectorMethod().Save(&node);
        std::vector<BYTE> mode(random() % 8), config(random() % 64);
        for (auto& b : mode) b = static_cast<BYTE>(random());
        for (auto& b : config) b = static_cast<BYTE>(random());
        node.SetValue(L"DB_ModePars", mode);
        node.SetValue(L"DB_ConfigPars", config);
        CTavraCommonDetectorMethod loaded;
        EXPECT_EQ(loaded.Load(&node), mode.size() >= 4 && config.size() >= 52) << round;
        EXPECT_LE(loaded.m_ModePars.wSpeedMode, 2) << round;
        EXPECT_LE(loaded.m_ModePars.nNegativeRange, 2) << round;
        EXPECT_FALSE(IsOldConfigParsLayout(loaded.m_ConfigPars)) << round;
        EXPECT_LE(loaded.m_ConfigPars.nDisplayBrightness, 8) << round;
        for (const auto& output : loaded.m_ConfigPars.AnalogOutput) {
            EXPECT_LE(output.nChannel, 9) << round;
            EXPECT_LE(output.nRatio, 6) << round;
        }
    }
    // Another kind of value under a record's key: refused, the member stays.
    CKeyNode node(L"method");
    changedMethod().Save(&node);
    node.SetValue(L"DB_ConfigPars", L"not a record");
    node.SetValue(L"DB_PriLamp", 1.5);
    CTavraCommonDetectorMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_ConfigPars.wTimeConstant, 1000);
    EXPECT_EQ(loaded.m_nPriLamp, CTavraCommonDetectorMethod::LAMP_KEEP);
    EXPECT_TRUE(loaded.m_bStartAutozero);
}

TEST(TavraCommonMethod, CopyAndCompareAcrossClassesAreReported) {
    CTavraCommonDetectorMethod a = changedMethod();
    CTavraCommonDetectorMethod b;
    b = a;
    EXPECT_TRUE(b == a);
    b.m_ConfigPars.wReserved52 = 1;  // reserved bytes count
    EXPECT_FALSE(b == a);

    CCommonDetectorMethod plain;
    plain.m_dRate = 50.0;
    kvo::base::AssertCapture capture;
    CTavraCommonDetectorMethod target = changedMethod();
    static_cast<CCommonMethod&>(target) = static_cast<const CCommonMethod&>(plain);
    EXPECT_EQ(target.m_dRate, 50.0);  // the base part is copied
    EXPECT_TRUE(target.m_bStartAutozero);  // the rest stays
    const CCommonMethod& base = target;
    CCommonDetectorMethod same;
    same.m_dRate = 50.0;
    EXPECT_FALSE(base == static_cast<const CCommonMethod&>(same));
    ASSERT_GE(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].expression, L"dynamic_cast<const CTavraCommonDetectorMethod *>(&a)");
}

TEST(TavraCommonMethod, JsonFileRoundTrip) {
    const CTavraCommonDetectorMethod source = changedMethod();
    CKeyNode node(L"method");
    CTavraCommonDetectorMethod(source).Save(&node);
    const std::string json = kvo::base::keyTreeToJson(node);
    auto parsed = kvo::base::parseKeyTreeJson(json);
    ASSERT_TRUE(parsed);
    CTavraCommonDetectorMethod loaded;
    ASSERT_TRUE(loaded.Load(parsed.get()));
    EXPECT_TRUE(loaded == source);
}

}  // namespace
