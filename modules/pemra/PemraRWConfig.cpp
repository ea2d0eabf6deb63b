/*
 * Holds the user's settings for reaching one collector and keeps them in the station's key tree.
 * The parts common to serial and LAN devices go through shared helpers, to which this class hands
 * its model key and its fixed serial framing as callbacks. The serial number is copied and
 * compared but not saved, so it lasts only as long as the object and its copies.
 */
#include "PemraRWConfig.h"

#include "PemraTexts.h"
#include "SerialLanRWConfig.h"
#include "kvobase.h"
#include "pemra_config.h"

namespace {
constexpr LPCTSTR kSource = L"CPemraRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CPemraRWConfig *>(&a)";
constexpr LPCTSTR kModel = L"Model";
constexpr int kAssignLine = 96, kCompareLine = 126, kPipeLine = 151;

// The collector's serial line has one framing; the baud rate is the user's.
void forceFraming(CBaseSerialPipeConfig& serial) {
    serial.m_nParity = 0;
    serial.m_nDataBits = 8;
    // 0 means one stop bit, as in the Win32 serial settings, not none.
    serial.m_nStopBits = 0;
}
}  // namespace

CPemraRWConfig::CPemraRWConfig() { CPemraRWConfig::SetDefault(); }

CPemraRWConfig::~CPemraRWConfig() = default;

void CPemraRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nModel = 0;
    m_nInterface = INTERFACE_LAN;
    m_strSerialNumber.Empty();
    ForEachDigitalLineName(*this, *this, [](const CString&, bool input, int number, CString& name, const CString&) {
        // The loaded text is itself the format string, so each translation must keep exactly one
        // integer placeholder for the line number.
        name.Format(LoadPemraText(input ? IDS_PEMRA_DIGITAL_INPUT : IDS_PEMRA_DIGITAL_OUTPUT), number);
    });
    ResetSubDeviceRecords(m_Pemra_FRCConfig, FRC_RECORDS);
    m_SerialPipeConfig.SetDefault();
    // Baud rate and framing are set after the pipe's own defaults, which could otherwise overwrite
    // them.
    m_SerialPipeConfig.m_nBaudRate = kBaudRate;
    forceFraming(m_SerialPipeConfig);
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 50, kTcpPort);
}

bool CPemraRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    SaveSerialLanConfig(*this, node, m_Pemra_FRCConfig, [&](CKeyNode* own) { own->SetValue(kModel, m_nModel, 0); });
    return true;
}

bool CPemraRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    // forceFraming is handed over so that a stored parity, data bit or stop bit value cannot
    // replace 8N1.
    return LoadSerialLanConfig(
        *this, node, m_Pemra_FRCConfig, [&](CKeyNode* own) { return own->GetValue(kModel, &m_nModel); }, forceFraming);
}

CDataClass& CPemraRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CPemraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    // Fields are copied one by one, so a new member must be added here and in the comparison. The
    // serial number in particular would be lost on the way through a saved tree.
    m_nModel = other->m_nModel;
    m_strSerialNumber = other->m_strSerialNumber;
    AssignSerialLanConfig(*this, *other, m_Pemra_FRCConfig, other->m_Pemra_FRCConfig);
    return *this;
}

bool CPemraRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CPemraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    // The serial number counts although it is not stored: two configurations with the same
    // settings are unequal once a connection test has put a different number into one of them.
    return m_nGroup == other->m_nGroup && m_nModel == other->m_nModel &&
           ConfigTextsEqual(m_strSerialNumber, other->m_strSerialNumber) &&
           SerialLanConfigsEqual(*this, *other, m_Pemra_FRCConfig, other->m_Pemra_FRCConfig);
}

CPipeConfig* CPemraRWConfig::GetPipeConfig(int nPipe) const {
    // Also catches negative indexes; pipe 0 is the only one, in line with GetPipeConfigCount.
    if (nPipe != 0) {
        KvoAssertFailed(kSource, kPipeLine, L"nPipe >= 0 && nPipe < 1");
        return nullptr;
    }
    return SerialLanPipeConfig(*this);
}
