// What the user configurations of instruments reached over a serial line or
// the LAN keep alike: the interface ("DB_Interface": 0 serial line, 1 LAN),
// the names of the digital inputs and outputs ("DigitalInput%i",
// "DigitalOutput%i", counted from 0; their default names from 1), one record
// per subdevice, and both pipes' settings under their own child keys. A
// module's configuration keeps its own keys beside them and calls these from
// its load, save, copy and comparison; the steps run in the order its key
// tree is written in.
//
// A configuration class here has m_nInterface with INTERFACE_SERIAL and
// INTERFACE_LAN, DIGITAL_INPUTS and DIGITAL_OUTPUTS names in
// m_strDigitalInput and m_strDigitalOutput, m_SerialPipeConfig,
// m_TCPPipeConfig and the instrument's one port kTcpPort. Called with the
// configuration on whichever thread loads, saves or copies it.
#pragma once

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"

// Calls visit(key, input, number, mine, theirs) for each name: the inputs
// (input true), then the outputs; `number` counts from 1 for the default
// names.
template <class Self, class Other, class Visit>
void ForEachDigitalLineName(Self& self, Other& other, Visit&& visit) {
    for (int i = 0; i < Self::DIGITAL_INPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalInput%i", i), true, i + 1, self.m_strDigitalInput[i],
              other.m_strDigitalInput[i]);
    for (int i = 0; i < Self::DIGITAL_OUTPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalOutput%i", i), false, i + 1, self.m_strDigitalOutput[i],
              other.m_strDigitalOutput[i]);
}

// The interface, what `ownKeys(node)` writes, the names, the records and the
// serial and LAN settings, in this order.
template <class Config, class Record, class OwnKeys>
void SaveSerialLanConfig(Config& config, CKeyNode* node, std::vector<Record>& records, OwnKeys&& ownKeys) {
    node->SetValue(L"DB_Interface", config.m_nInterface, 0);
    ownKeys(node);
    ForEachDigitalLineName(config, config, [&](const CString& key, bool, int, const CString& name, const CString&) {
        node->SetValue(key, name, 0);
    });
    SaveSubDeviceRecords(records, node);
    config.m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(config.m_SerialPipeConfig, 0), node);
    config.m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(config.m_TCPPipeConfig, 0), node);
}

// The same read back, every key attempted whether or not an earlier one was
// there (a missing key leaves its field); `ownKeys(node)` answers whether
// all of its keys were there. There are two interfaces: 2 or more loads as
// the serial line (other values stay). `fixSerial` puts the serial line's
// fixed settings over what was stored, and the LAN port is always the
// instrument's. True only when every key was there.
template <class Config, class Record, class OwnKeys, class FixSerial>
bool LoadSerialLanConfig(Config& config, CKeyNode* node, std::vector<Record>& records, OwnKeys&& ownKeys,
                         FixSerial&& fixSerial) {
    bool ok = node->GetValue(L"DB_Interface", &config.m_nInterface);
    ok = ownKeys(node) && ok;
    if (config.m_nInterface >= 2) config.m_nInterface = Config::INTERFACE_SERIAL;
    ForEachDigitalLineName(config, config, [&](const CString& key, bool, int, CString& name, const CString&) {
        ok = node->GetValue(key, name) && ok;
    });
    ok = LoadSubDeviceRecords(records, node) && ok;
    ok = config.m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(config.m_SerialPipeConfig, 0), node) && ok;
    fixSerial(config.m_SerialPipeConfig);
    ok = config.m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(config.m_TCPPipeConfig, 0), node) && ok;
    config.m_TCPPipeConfig.SetPort(Config::kTcpPort);
    return ok;
}

// The interface, the names, the records and both pipes copied.
template <class Config, class Record>
void AssignSerialLanConfig(Config& mine, const Config& theirs, std::vector<Record>& myRecords,
                           const std::vector<Record>& theirRecords) {
    mine.m_nInterface = theirs.m_nInterface;
    ForEachDigitalLineName(mine, theirs,
                           [](const CString&, bool, int, CString& name, const CString& other) { name = other; });
    AssignSubDeviceRecords(myRecords, theirRecords);
    mine.m_SerialPipeConfig = theirs.m_SerialPipeConfig;
    mine.m_TCPPipeConfig = theirs.m_TCPPipeConfig;
}

// The interface, the names (exactly), every record and both pipes equal.
template <class Config, class Record>
bool SerialLanConfigsEqual(const Config& mine, const Config& theirs, const std::vector<Record>& myRecords,
                           const std::vector<Record>& theirRecords) {
    if (mine.m_nInterface != theirs.m_nInterface) return false;
    bool namesEqual = true;
    ForEachDigitalLineName(mine, theirs, [&](const CString&, bool, int, const CString& name, const CString& other) {
        namesEqual = namesEqual && ConfigTextsEqual(name, other);
    });
    return namesEqual && EqualSubDeviceRecords(myRecords, theirRecords) &&
           mine.m_SerialPipeConfig == static_cast<const CDataClass&>(theirs.m_SerialPipeConfig) &&
           mine.m_TCPPipeConfig == static_cast<const CDataClass&>(theirs.m_TCPPipeConfig);
}

// The one pipe's settings: the LAN's when the interface is the LAN, the
// serial line's for any other value. The runtime builds the device's pipe
// from them and may adjust them.
template <class Config>
CPipeConfig* SerialLanPipeConfig(const Config& config) {
    auto& self = const_cast<Config&>(config);
    if (config.m_nInterface == Config::INTERFACE_LAN) return &self.m_TCPPipeConfig;
    return &self.m_SerialPipeConfig;
}
