/*
 * Sets the connection, lamp and naming settings to their defaults and takes them through saving,
 * loading, copying and comparing. The stop-lamps flag is handled here, while shared functions for
 * devices with a serial line or LAN take the interface settings and the detector records. A new
 * member has to be covered in SetDefault, Save, Load and both operators, or it is lost on one of
 * these paths.
 */
#include "UlvoRWConfig.h"

#include "SerialLanRWConfig.h"
#include "UlvoTexts.h"
#include "kvobase.h"
#include "ulvo_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CUlvoRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvoRWConfig *>(& a)";
constexpr LPCTSTR kStopLamps = L"DB_StopLamps";
// The lines the assertion reports name, the same in every build of the module.
constexpr int kAssignLine = 86, kCompareLine = 218, kPipeLine = 249;

// Parity 0 and stop bits 0 are the Win32 codes for no parity and one stop bit. SetDefault calls
// this directly and Load hands it on to the shared loading.
void forceSerialLine(CBaseSerialPipeConfig& serial) {
    serial.m_nBaudRate = CUlvoRWConfig::kBaudRate;
    serial.m_nParity = 0;
    serial.m_nDataBits = 8;
    serial.m_nStopBits = 0;
}
}  // namespace

// The call is qualified because a virtual call in a constructor would not reach a derived class
// anyway. It makes a new object usable before any tree is loaded.
CUlvoRWConfig::CUlvoRWConfig() { CUlvoRWConfig::SetDefault(); }

CUlvoRWConfig::~CUlvoRWConfig() = default;

void CUlvoRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nInterface = INTERFACE_LAN;
    m_bStopLamps = false;
    ForEachDigitalLineName(*this, *this, [](const CString&, bool input, int number, CString& name, const CString&) {
        name.Format(LoadUlvoString(input ? IDS_ULVO_DIGITAL_INPUT : IDS_ULVO_DIGITAL_OUTPUT), number);
    });
    ResetSubDeviceRecords(m_Ulvo_DetectorConfig, DETECTOR_RECORDS);
    m_SerialPipeConfig.SetDefault();
    // Has to come after the pipe's own SetDefault, which could otherwise leave other line settings
    // in place.
    forceSerialLine(m_SerialPipeConfig);
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 20, kTcpPort);
}

bool CUlvoRWConfig::Save(CKeyNode* node) {
    if (!CRWConfig::Save(node)) return false;
    SaveSerialLanConfig(*this, node, m_Ulvo_DetectorConfig, [&](CKeyNode* own) {
        own->SetValue(kStopLamps, static_cast<long>(m_bStopLamps ? 1 : 0), 0);
    });
    return true;
}

bool CUlvoRWConfig::Load(CKeyNode* node) {
    // When the base refuses the node, the load ends here and this class's own members keep their
    // values.
    if (!CRWConfig::Load(node)) return false;
    // Negative interfaces stay: they select the serial line all the same.
    return LoadSerialLanConfig(
        *this, node, m_Ulvo_DetectorConfig, [&](CKeyNode* own) { return own->GetValue(kStopLamps, &m_bStopLamps); },
        forceSerialLine);
}

CDataClass& CUlvoRWConfig::operator=(const CDataClass& a) {
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    auto* other = dynamic_cast<const CUlvoRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    m_nGroup = other->m_nGroup;
    m_bStopLamps = other->m_bStopLamps;
    AssignSerialLanConfig(*this, *other, m_Ulvo_DetectorConfig, other->m_Ulvo_DetectorConfig);
    return *this;
}

bool CUlvoRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUlvoRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    return m_nGroup == other->m_nGroup && m_bStopLamps == other->m_bStopLamps &&
           SerialLanConfigsEqual(*this, *other, m_Ulvo_DetectorConfig, other->m_Ulvo_DetectorConfig);
}

CPipeConfig* CUlvoRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, kPipeLine, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    return SerialLanPipeConfig(*this);
}
