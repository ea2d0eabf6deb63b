/*
 * Keeps the user's settings for the device and moves them between memory, the key tree and other
 * objects of the class. SetDefault gives a complete starting state, including the sizes of the
 * record vectors, which are empty after construction. Load reads the stored values and forces
 * interface, channel counts, serial framing and port into what the device supports. GetPipeConfig
 * hands out the settings of the chosen interface. A new stored member has to be added to
 * SetDefault, Save, Load, operator= and operator== alike.
 */
#include "TavraRWConfig.h"

#include <algorithm>
#include <cwchar>

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CTavraRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavraRWConfig *>(& a)";

constexpr LPCTSTR kInterface = L"DB_Interface";
constexpr LPCTSTR kModel = L"Model";
constexpr LPCTSTR kChannels = L"Channels";
constexpr LPCTSTR kMathChannels = L"MathChannels";
constexpr LPCTSTR kEnablePDA = L"EnablePDA";
constexpr LPCTSTR kEnableMonPDA = L"EnableMonPDA";
constexpr LPCTSTR kStopLamps = L"DB_StopLamps";

}  // namespace

CTavraRWConfig::CTavraRWConfig() = default;

CTavraRWConfig::~CTavraRWConfig() = default;

void CTavraRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nModel = 0;
    m_nMathChannels = 0;
    m_nInterface = INTERFACE_LAN;
    m_nChannels = 4;
    m_bEnablePDA = true;
    m_bEnableMonPDA = true;
    m_bStopLamps = false;
    m_strTestSN.Empty();
    // The names count from 1 while the index counts from 0: the inputs are named with 1 and 2, but
    // their keys in Save and Load are built from 0 and 1.
    const CString inputFormat = LoadModuleString(IDS_TAVRA_DIGITAL_INPUT);
    for (int i = 0; i < 2; ++i) m_strDigitalInput[i].Format(inputFormat, i + 1);
    m_strDigitalOutput[0].Format(LoadModuleString(IDS_TAVRA_DIGITAL_OUTPUT), 1);
    ResetSubDeviceRecords(m_Tavra_DetectorConfig, DETECTOR_RECORDS);
    ResetSubDeviceRecords(m_Tavra_MathDetectorConfig, MATH_RECORDS);
    ResetSubDeviceRecords(m_Tavra_PDADetectorConfig, PDA_RECORDS);
    // The pipe's own defaults go in first so that the values below have the last word. Zero for
    // parity and stop bits means no parity and one stop bit, as in the Win32 serial settings.
    m_SerialPipeConfig.SetDefault();
    m_SerialPipeConfig.m_nBaudRate = 115200;
    m_SerialPipeConfig.m_nDataBits = 8;
    m_SerialPipeConfig.m_nParity = 0;
    m_SerialPipeConfig.m_nStopBits = 0;
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 20, kTcpPort);
}

bool CTavraRWConfig::Save(CKeyNode* node) {
    if (!CRWConfig::Save(node)) return false;
    node->SetValue(kInterface, m_nInterface, 0);
    node->SetValue(kModel, m_nModel, 0);
    node->SetValue(kChannels, m_nChannels, 0);
    node->SetValue(kMathChannels, m_nMathChannels, 0);
    // Flags go out as the numbers 0 and 1; Load reads them back through the overload that takes a
    // pointer to bool.
    node->SetValue(kEnablePDA, static_cast<long>(m_bEnablePDA ? 1 : 0), 0);
    node->SetValue(kEnableMonPDA, static_cast<long>(m_bEnableMonPDA ? 1 : 0), 0);
    node->SetValue(kStopLamps, static_cast<long>(m_bStopLamps ? 1 : 0), 0);
    for (int i = 0; i < 2; ++i) node->SetValue(NumberedConfigKey(L"DigitalInput%i", i), m_strDigitalInput[i], 0);
    node->SetValue(NumberedConfigKey(L"DigitalOutput%i", 0), m_strDigitalOutput[0], 0);
    SaveSubDeviceRecords(m_Tavra_DetectorConfig, node);
    SaveSubDeviceRecords(m_Tavra_MathDetectorConfig, node);
    SaveSubDeviceRecords(m_Tavra_PDADetectorConfig, node);
    // Both pipes are stored whichever interface is chosen, so the settings of the unused one are
    // not lost. Load must build the same key names.
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node);
    return true;
}

bool CTavraRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    // On the lines that follow, the read stands before && ok, so a missing key makes the result
    // false without skipping the keys after it.
    bool ok = node->GetValue(kInterface, m_nInterface);
    ok = node->GetValue(kModel, m_nModel) && ok;
    ok = node->GetValue(kChannels, m_nChannels) && ok;
    ok = node->GetValue(kMathChannels, m_nMathChannels) && ok;
    ok = node->GetValue(kEnablePDA, &m_bEnablePDA) && ok;
    ok = node->GetValue(kEnableMonPDA, &m_bEnableMonPDA) && ok;
    ok = node->GetValue(kStopLamps, &m_bStopLamps) && ok;
    for (int i = 0; i < 2; ++i) ok = node->GetValue(NumberedConfigKey(L"DigitalInput%i", i), m_strDigitalInput[i]) && ok;
    ok = node->GetValue(NumberedConfigKey(L"DigitalOutput%i", 0), m_strDigitalOutput[0]) && ok;
    // Anything but the LAN is the serial line (a negative number too: no
    // interface other than these two exists).
    if (m_nInterface != INTERFACE_LAN) m_nInterface = INTERFACE_SERIAL;
    // The device makes one channel per counted record and reaches the
    // records by channel: a stored count beyond the records (or below the
    // one Detector channel every device has) is brought into range.
    m_nChannels = std::clamp<LONG>(m_nChannels, 1, DETECTOR_RECORDS);
    // Zero is valid for MathDetector channels, unlike Detector channels, where 0 becomes 1 and 12
    // becomes 8. Here -1 becomes 0 and 5 becomes 2. A corrected count does not turn ok false.
    m_nMathChannels = std::clamp<LONG>(m_nMathChannels, 0, MATH_RECORDS);
    ok = LoadSubDeviceRecords(m_Tavra_DetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_Tavra_MathDetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_Tavra_PDADetectorConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    // The instrument speaks 8N1 only; port and rate stay as stored.
    m_SerialPipeConfig.m_nParity = 0;
    // The framing is set after LoadChild, because a stored framing read later would replace it.
    m_SerialPipeConfig.m_nStopBits = 0;
    m_SerialPipeConfig.m_nDataBits = 8;
    ok = m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node) && ok;
    // The instrument listens on one port only; the address stays as stored.
    m_TCPPipeConfig.SetPort(kTcpPort);
    return ok;
}

CDataClass& CTavraRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CTavraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 98, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    m_nInterface = other->m_nInterface;
    m_nModel = other->m_nModel;
    m_nChannels = other->m_nChannels;
    m_nMathChannels = other->m_nMathChannels;
    m_bEnablePDA = other->m_bEnablePDA;
    m_bEnableMonPDA = other->m_bEnableMonPDA;
    m_bStopLamps = other->m_bStopLamps;
    // Copied although it is not stored, so the setup dialog's backup and its OK carry the last
    // test's finding along.
    m_strTestSN = other->m_strTestSN;
    for (int i = 0; i < 2; ++i) m_strDigitalInput[i] = other->m_strDigitalInput[i];
    m_strDigitalOutput[0] = other->m_strDigitalOutput[0];
    AssignSubDeviceRecords(m_Tavra_DetectorConfig, other->m_Tavra_DetectorConfig);
    AssignSubDeviceRecords(m_Tavra_MathDetectorConfig, other->m_Tavra_MathDetectorConfig);
    AssignSubDeviceRecords(m_Tavra_PDADetectorConfig, other->m_Tavra_PDADetectorConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    m_TCPPipeConfig = other->m_TCPPipeConfig;
    return *this;
}

bool CTavraRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CTavraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 274, kCast);
        return false;
    }
    // Compares the members that operator= copies; a member added to one belongs in the other too.
    // The pipes are cast to CDataClass to select the comparison that takes that base class.
    return m_nGroup == other->m_nGroup && m_nInterface == other->m_nInterface && m_nModel == other->m_nModel &&
           m_nChannels == other->m_nChannels && m_nMathChannels == other->m_nMathChannels &&
           m_bEnablePDA == other->m_bEnablePDA && m_bEnableMonPDA == other->m_bEnableMonPDA &&
           m_bStopLamps == other->m_bStopLamps && StringsEqual(m_strTestSN, other->m_strTestSN) &&
           StringsEqual(m_strDigitalInput[0], other->m_strDigitalInput[0]) &&
           StringsEqual(m_strDigitalInput[1], other->m_strDigitalInput[1]) &&
           StringsEqual(m_strDigitalOutput[0], other->m_strDigitalOutput[0]) &&
           EqualSubDeviceRecords(m_Tavra_DetectorConfig, other->m_Tavra_DetectorConfig) &&
           EqualSubDeviceRecords(m_Tavra_MathDetectorConfig, other->m_Tavra_MathDetectorConfig) &&
           EqualSubDeviceRecords(m_Tavra_PDADetectorConfig, other->m_Tavra_PDADetectorConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig) &&
           m_TCPPipeConfig == static_cast<const CDataClass&>(other->m_TCPPipeConfig);
}

// The pointer refers to a member of this object, so it is valid only while the configuration
// lives. It belongs to the interface chosen at the time of the call: after m_nInterface changes,
// the caller has to ask again.
CPipeConfig* CTavraRWConfig::GetPipeConfig(int index) const {
    if (index != 0) {
        KvoAssertFailed(kSource, 318, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    auto* self = const_cast<CTavraRWConfig*>(this);
    // One branch is cast to CPipeConfig* because the two pipe classes are different types and the
    // conditional needs a common one.
    return IsLan() ? static_cast<CPipeConfig*>(&self->m_TCPPipeConfig) : &self->m_SerialPipeConfig;
}

