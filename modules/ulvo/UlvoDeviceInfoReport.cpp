/*
 * Turns raw instrument replies into labelled report lines by reading fixed byte offsets. A service
 * block is looked up in kBlocks, its length is checked once, and then its decoder runs without
 * further checks; method items get the same protection from Item. Every table length must
 * therefore cover the highest offset its decoder reads. Numbers pass through the small readers and
 * Fmt helpers, coded values through text tables that must cope with values the instrument was not
 * expected to send. Nothing is kept between calls apart from constant tables.
 */
#include "UlvoDeviceInfoReport.h"

#include <algorithm>
#include <cstring>

#include "BitMaskList.h"
#include "SyncFrame.h"
#include "SyncFrameLogs.h"
#include "UlvoErrorLog.h"
#include "UlvoMethodValues.h"
#include "UlvoTexts.h"
#include "ulvo_reports_ids.h"
#include "ulvo_texts.h"

namespace {

// Written as an escape so that the degree sign does not depend on the encoding of the source.
constexpr LPCTSTR kDegrees = L"\u00B0C";

// ---- field readers over one reply ----------------------------------------------------

short S16(const BYTE* p, int at) { return static_cast<short>(SyncWordAt(p + at)); }
unsigned U16(const BYTE* p, int at) { return SyncWordAt(p + at); }
unsigned U32(const BYTE* p, int at) { return SyncDWordAt(p + at); }
// Copies the 32 bits unchanged into a float; converting the DWORD by a cast would turn the bit
// pattern into a number instead. The bytes 0x3F800000, once assembled by SyncDWordAt, give 1.0.
double F32(const BYTE* p, int at) {
    const DWORD bits = SyncDWordAt(p + at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Format takes its argument unchecked, so the format must expect a double (%lf, %f, %g). FmtInt
// and FmtUInt exist beside it for %d and for %u or %X; mixing them up prints garbage.
CString Fmt(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}
CString FmtInt(LPCTSTR format, int value) {
    CString text;
    text.Format(format, value);
    return text;
}
CString FmtUInt(LPCTSTR format, unsigned value) {
    CString text;
    text.Format(format, value);
    return text;
}
// An index outside the table gives an empty text, so a byte from the instrument may be passed in
// without a check of its own.
template <size_t N>
CString Pick(const LPCTSTR (&texts)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? CString(texts[index]) : CString();
}

// ---- the service blocks ----------------------------------------------------------------

void PowerLines(const BYTE* r, InfoItemList& list) {
    static constexpr LPCTSTR kVolts[] = {L"Vps", L"Vap", L"Van", L"Vcc", L"Vdd", L"Vlp", L"Vln", L"Vht", L"Vad"};
    // Signed words in hundredths of a volt: 1234 shows as "12.34 V", and a negative supply keeps
    // its sign. The nine words fill bytes 0 to 17, which is why the currents and remaining
    // voltages continue at 18; the last word ends at byte 28, the block's length.
    for (int i = 0; i < 9; ++i) list.Add(kVolts[i], Fmt(L"%.2lf V", S16(r, 2 * i) / 100.0));
    list.Add(L"Iad", FmtInt(L"%d mA", S16(r, 18)));
    list.Add(L"Vbl", Fmt(L"%.2lf V", S16(r, 20) / 100.0));
    list.Add(L"Ibl", FmtInt(L"%d mA", S16(r, 22)));
    list.Add(L"Vfa", Fmt(L"%.2lf V", S16(r, 24) / 100.0));
    list.Add(L"Ifa", FmtInt(L"%d mA", S16(r, 26)));
}

// Three runs of four values lie one after the other: double words at 0, words at 16, floats at 24.
// The last float ends at byte 40, the length given in kBlocks.
void MotorsLines(const BYTE* r, InfoItemList& list) {
    static constexpr LPCTSTR kSteps[] = {L"Steps_zero", L"Steps_max", L"Steps_486", L"Steps_656"};
    static constexpr LPCTSTR kSignals[] = {L"Signal_zero", L"Signal_max", L"Signal_486", L"Signal_656"};
    static constexpr LPCTSTR kReals[] = {L"CCoef", L"Real_max", L"Real_486", L"Real_656"};
    for (int i = 0; i < 4; ++i) list.Add(kSteps[i], FmtUInt(L"%u", U32(r, 4 * i)));
    for (int i = 0; i < 4; ++i) list.Add(kSignals[i], FmtUInt(L"%u", U16(r, 16 + 2 * i)));
    for (int i = 0; i < 4; ++i) list.Add(kReals[i], Fmt(L"%.6f", F32(r, 24 + 4 * i)));
}

// Bit 7 reports a driver fault and outranks the run state in the low two bits: 0x82 gives "Driver
// Fault", 0x02 "Guard Stop". The table has an entry for each of the four states the mask lets
// through.
CString MotorStatusText(BYTE status) {
    static constexpr LPCTSTR kRun[] = {L"Run", L"Stop", L"Guard Stop", L"3"};
    return (status & 0x80) ? CString(L"Driver Fault") : Pick(kRun, status & 3);
}

void OpticsLines(const BYTE* r, InfoItemList& list) {
    static constexpr LPCTSTR kPhit[] = {L"Clear", L"Undef", L"Shade", L"Disconnect", L"Short", L"5", L"6", L"7"};
    list.Add(L"MF_pos", FmtUInt(L"%u", U32(r, 0)));
    list.Add(L"MW_pos", FmtUInt(L"%u", U32(r, 4)));
    list.Add(L"MF_stat", MotorStatusText(r[8]));
    list.Add(L"MW_stat", MotorStatusText(r[9]));
    list.Add(L"Drive_curr", FmtUInt(L"%u mA", U16(r, 10)));
    // The mask leaves 0 to 7, and the table has eight entries, so the values without a name still
    // show as their number.
    list.Add(L"Phit1_stat", Pick(kPhit, r[12] & 7));
    list.Add(L"Phit2_stat", Pick(kPhit, r[13] & 7));
    list.Add(L"Phit3_stat", Pick(kPhit, r[14] & 7));
}

void LampsLines(const BYTE* r, InfoItemList& list) {
    list.Add(L"D2_name", SyncTextAt(r, 20));
    list.Add(L"W_name", SyncTextAt(r + 20, 20));
    list.Add(L"D2_uid", SyncTextAt(r + 40, 16));
    static constexpr LPCTSTR kHours[] = {L"D2_sec_chip", L"D2_sec", L"W_sec"};
    // Counters in seconds, shown in hours: 5400 gives "1.5000 h". The divisor is a double, since
    // an integer division would drop the fraction.
    for (int i = 0; i < 3; ++i) list.Add(kHours[i], Fmt(L"%.4lf h", U32(r, 56 + 4 * i) / 3600.0));
    static constexpr LPCTSTR kBytes[] = {L"Sta0", L"Sta1", L"Err_sboff", L"Err_notig"};
    for (int i = 0; i < 4; ++i) list.Add(kBytes[i], FmtUInt(L"%u", r[68 + i]));
}

void CoolingLines(const BYTE* r, InfoItemList& list) {
    CString temp;
    // Tenths of a degree, read as unsigned: 253 shows as "25.3" with the unit.
    temp.Format(L"%.1lf %s", U16(r, 0) / 10.0, kDegrees);
    list.Add(L"Temp", temp);
    list.Add(L"Fan1_speed", FmtUInt(L"%u RPM", U16(r, 2)));
    list.Add(L"Fan2_speed", FmtUInt(L"%u RPM", U16(r, 4)));
}

// The codes do not rise with the gain (0x00 is 4, 0x18 is 1), so they are listed instead of
// computed. An unlisted code gives 0 and shows as "0x".
int DacGain(BYTE code) {
    switch (code) {
        case 0x00: return 4;
        case 0x08: return 2;
        case 0x10: return 3;
        case 0x18: return 1;
        default: return 0;
    }
}

void ExAnalLines(const BYTE* r, InfoItemList& list) {
    list.Add(L"Ref", FmtUInt(L"%u", U32(r, 0)));
    list.Add(L"Sam", FmtUInt(L"%u", U32(r, 4)));
    static constexpr LPCTSTR kBytes[] = {L"Sens_ref", L"Sens_sam", L"Gain_ref", L"Gain_sam"};
    for (int i = 0; i < 4; ++i) list.Add(kBytes[i], FmtUInt(L"%u", r[8 + i]));
    // The one byte of this block shown in hexadecimal: 10 appears as "0Ah".
    list.Add(L"SLeds", FmtUInt(L"%02Xh", r[12]));
    list.Add(L"Dac_gain", FmtInt(L"%dx", DacGain(r[13])));
}

// Two floats, four double words from byte 8 and a last float at 24, together the 28 bytes of the
// block.
void AutozeroLines(const BYTE* r, InfoItemList& list) {
    list.Add(L"Gain_ref", Fmt(L"%.6f", F32(r, 0)));
    list.Add(L"Gain_sam", Fmt(L"%.6f", F32(r, 4)));
    static constexpr LPCTSTR kCounts[] = {L"Dark_ref", L"Dark_sam", L"Light_ref", L"Light_sam"};
    for (int i = 0; i < 4; ++i) list.Add(kCounts[i], FmtUInt(L"%u", U32(r, 8 + 4 * i)));
    list.Add(L"Abs_bcg", Fmt(L"%.6f", F32(r, 24)));
}

void CellLines(const BYTE* r, InfoItemList& list) {
    static constexpr LPCTSTR kCells[] = {L"Unknown", L"AC2.4", L"AC05", L"AC10", L"PC0.1",
                                         L"PC0.3",   L"PC1.1", L"PC2.4", L"TC",   L"Other"};
    // Codes from 9 up to 255 all show as "Other". A byte cannot be negative, so the upper limit is
    // enough to stay inside the table.
    list.Add(L"Cell_ID", kCells[std::min<int>(r[0], 9)]);
}

struct BlockDecoder {
    ULVO_SERVICE_BLOCK block;
    void (*lines)(const BYTE*, InfoItemList&);
};

// A decoder that starts reading a further field needs its length here raised as well, because this
// number is the sole bound on what it reads.
const BlockDecoder kBlocks[] = {
    {{ULVO_CMD_POWER_INFO, L"Power Info", 28}, PowerLines},
    {{ULVO_CMD_MOTORS_INFO, L"Motors Info", 40}, MotorsLines},
    {{ULVO_CMD_OPTICS_INFO, L"Optical Calibration Info", 16}, OpticsLines},
    {{ULVO_CMD_LAMPS_INFO, L"Lamps Info", 72}, LampsLines},
    {{ULVO_CMD_COOLING_INFO, L"Cooling Info", 6}, CoolingLines},
    {{ULVO_CMD_EXANAL_INFO, L"ExAnal Info", 16}, ExAnalLines},
    {{ULVO_CMD_AUTOZERO_INFO, L"Autozero Info", 28}, AutozeroLines},
    {{ULVO_CMD_CELL_INFO, L"Cell Info", 8}, CellLines},
};

// ---- the parameters ------------------------------------------------------------------------

const BYTE* Item(const ULVO_INFO_PARAMETERS& p, WORD code) {
    // A reply that is absent or shorter than the item counts as not read. The null answer makes
    // MethodItemLines leave out that item's lines, and a non-null one lets it read the item's
    // offsets without more checks.
    const auto it = p.items.find(code);
    return it != p.items.end() && it->second.size() >= UlvoMethodItemSize(code) ? it->second.data() : nullptr;
}

CString Choice(UlvoValueList list, int value) { return UlvoValueText(list, value); }

// Names the set bits among the lowest four, joined by "|": 0x05 gives the texts of bits 0 and 2.
// Higher bits are ignored, and a mask with none of the four set gives an empty text.
CString BeepText(BYTE mask) {
    CString text;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(mask & (1 << bit))) continue;
        if (!text.IsEmpty()) text += L"|";
        text += Choice(UlvoValueList::BeepBits, bit);
    }
    return text;
}

// Each item stands by itself, so one that could not be read costs its own lines and no others. The
// order of the blocks here is the order of the lines in the report.
void MethodItemLines(const ULVO_INFO_PARAMETERS& p, InfoItemList& list) {
    if (const BYTE* r = Item(p, ULVO_ITEM_RATE)) {
        list.Add(L"Sample rate", Fmt(L"%g Hz", r[2]));
        // Stored in thousandths of a second: 1500 shows as "1.5 s".
        list.Add(L"Time constant", Fmt(L"%g s", U16(r, 0) / 1000.0));
        list.Add(L"Negative range", Choice(UlvoValueList::NegativeRange, r[3]));
        // Older firmware keeps no such setting; its byte means nothing there.
        const bool wlAutozero = p.firmware >= 110 && r[4] != 0;
        list.Add(L"WL. change autozero", LoadUlvoString(wlAutozero ? IDS_ULVO_YES : IDS_ULVO_NO));
        // The thresholds are read as signed, so 0xFFFF shows as "-1 mAU" and not as 65535.
        list.Add(L"Threshold A", FmtInt(L"%d mAU", S16(r, 6)));
        list.Add(L"Threshold B", FmtInt(L"%d mAU", S16(r, 8)));
    }
    if (const BYTE* r = Item(p, ULVO_ITEM_LAMPS)) {
        list.Add(L"Preheat time", FmtInt(L"%d s", static_cast<int>(U16(r, 0))));
        // The stored value counts from 1 and the list from 0, hence the subtraction; the
        // brightness below is handled alike.
        list.Add(L"Lamp preset", Choice(UlvoValueList::LampUse, r[2] - 1));
        list.Add(L"Lamp turn on mode", Choice(UlvoValueList::OnOff, r[3]));
        list.Add(L"Filter", Choice(UlvoValueList::OptFilterUse, r[4]));
    }
    if (const BYTE* r = Item(p, ULVO_ITEM_FANS)) {
        list.Add(L"Fan mode", Choice(UlvoValueList::FanMode, r[6]));
        // Thousandths of a volt: 12000 shows as "12 V". The temperature further down is in tenths
        // of a degree.
        list.Add(L"Fans voltage", Fmt(L"%g V", U16(r, 0) / 1000.0));
        list.Add(L"Fans speed", FmtInt(L"%d RPM", static_cast<int>(U16(r, 2))));
        CString temp;
        temp.Format(L"%g %s", U16(r, 4) / 10.0, kDegrees);
        list.Add(L"Illum. temperature", temp);
    }
    if (const BYTE* r = Item(p, ULVO_ITEM_ANALOG_OUT)) {
        list.Add(L"Analog output range", Choice(UlvoValueList::ARange, r[0]));
        list.Add(L"Analog output ratio", Choice(UlvoValueList::ARatio, r[1]));
        list.Add(L"Analog out. offset", FmtInt(L"%d mV", static_cast<int>(U16(r, 2))));
    }
    if (const BYTE* r = Item(p, ULVO_ITEM_PANEL)) {
        list.Add(L"Brightness", Choice(UlvoValueList::Brightness, r[0] - 1));
        list.Add(L"ABS units", Choice(UlvoValueList::AbsUnits, r[1]));
        list.Add(L"ABS precision", Choice(UlvoValueList::AbsPrecision, r[2]));
    }
    if (const BYTE* r = Item(p, ULVO_ITEM_IO)) {
        list.Add(L"Beep mode", BeepText(r[0]));
        list.Add(L"Leakage use", Choice(UlvoValueList::LeakMode, r[1]));
        list.Add(L"Remote keylock", Choice(UlvoValueList::KeyLock, r[2]));
        // The analog input knows only "None", the first of the input modes.
        list.Add(L"Config AIN", r[4] == 0 ? Choice(UlvoValueList::DInCfg, 0) : CString());
        list.Add(L"Config DIN1", Choice(UlvoValueList::DInCfg, r[5]));
        list.Add(L"Config DIN2", Choice(UlvoValueList::DInCfg, r[6]));
        list.Add(L"Config DOUT", Choice(UlvoValueList::DOutCfg, r[7]));
    }
}

// Codes above 5 give an empty text; "Unknown" is a code of its own, not the fallback.
CString LampText(int code) {
    static constexpr LPCTSTR kLamp[] = {L"Off", L"On", L"Init", L"Deinit", L"Unstable", L"Unknown"};
    return Pick(kLamp, code);
}

// The dashes keep a reading that is not valid apart from a real 0 %.
CString EnergyText(bool valid, double value) { return valid ? Fmt(L"%.4lf %%", value) : CString(L"---"); }

}  // namespace

const std::vector<ULVO_SERVICE_BLOCK>& UlvoServiceBlocks() {
    // Built from kBlocks on the first call, so the list that callers see cannot drift from the one
    // AddUlvoServiceLines searches. As a static it outlives the call, which keeps the returned
    // reference valid, and the language makes its first initialisation thread-safe.
    static const std::vector<ULVO_SERVICE_BLOCK> blocks = [] {
        std::vector<ULVO_SERVICE_BLOCK> b;
        for (const BlockDecoder& d : kBlocks) b.push_back(d.block);
        return b;
    }();
    return blocks;
}

// Item compares stored replies with these sizes before MethodItemLines reads them. They must reach
// past the last byte used there: the rate item needs 10 because its second threshold is the word
// at byte 8.
WORD UlvoMethodItemSize(WORD readCode) {
    switch (readCode) {
        case ULVO_ITEM_RATE: return 10;
        case ULVO_ITEM_LAMPS: return 8;
        case ULVO_ITEM_PANEL: return 4;
        case ULVO_ITEM_FANS: return 8;
        case ULVO_ITEM_ANALOG_OUT: return 4;
        case ULVO_ITEM_IO: return 8;
        default: return 0;
    }
}

bool AddUlvoServiceLines(WORD code, const BYTE* reply, int length, InfoItemList& list) {
    for (const BlockDecoder& d : kBlocks) {
        if (d.block.code != code) continue;
        // Tested before the decoder runs, so a refused reply leaves the list as it was. A longer
        // reply is accepted and its extra bytes are ignored.
        if (!reply || length < d.block.length) return false;
        d.lines(reply, list);
        return true;
    }
    return false;
}

bool AddUlvoBoardLines(int index, const BYTE* reply, int length, InfoItemList& list) {
    return AddSyncBoardLines(index, reply, length, list);
}

bool AddUlvoEthernetLines(const BYTE* reply, int length, InfoItemList& list) {
    static constexpr LPCTSTR kModes[] = {L"Static", L"DHCP", L"AutoIP"};
    // 34 bytes reach exactly to the end of the 18-byte MAC text that starts at 16.
    if (!reply || length < ULVO_ETHERNET_SIZE) return false;
    const bool link = reply[0] != 0;
    list.Add(L"Link", link ? L"On" : L"Off");
    // Derived from the same link byte as the line above; the reply's byte 1 is not consulted.
    list.Add(L"Conn", link ? L"Established" : L"Off");
    list.Add(L"TcpConn", Pick(kModes, reply[2]));
    static constexpr LPCTSTR kAddresses[] = {L"IP", L"Netmask", L"Gateway"};
    for (int i = 0; i < 3; ++i) {
        // The three addresses follow one another from byte 4, starting at 4, 8 and 12 with four
        // bytes each, printed in the order received.
        const BYTE* a = reply + 4 + 4 * i;
        CString text;
        text.Format(L"%u.%u.%u.%u", unsigned(a[0]), unsigned(a[1]), unsigned(a[2]), unsigned(a[3]));
        list.Add(kAddresses[i], text);
    }
    list.Add(L"MAC", SyncTextAt(reply + 16, 18));
    return true;
}

// Mixes three sources: the live status, the method items stored in the instrument, and values the
// caller filled in, such as the model, the absorbance and the specification texts. The status and
// caller lines appear even when no method item could be read.
void AddUlvoParameterLines(const ULVO_INFO_PARAMETERS& p, InfoItemList& list) {
    const CUlvoStatus& s = p.status;
    list.AddHeader(L"Parameters");
    list.Add(L"Model", p.model);
    list.Add(L"Wavelength", Fmt(L"%.0lf nm", s.m_dWavelength));
    MethodItemLines(p, list);
    list.Add(L"Status", FormatStateText(s.m_nState));
    list.Add(L"D2 lamp", LampText(s.m_nD2Lamp));
    list.Add(L"W lamp", LampText(s.m_nWLamp));
    list.Add(L"Errors", FormatBitMaskList(s.m_Errors, -1));
    list.Add(L"Warnings", FormatBitMaskList(s.m_Warnings, -1));
    list.Add(L"Dig. inputs", FmtUInt(L"0x%02X", s.m_nDigIn));
    // Bit 0 alone decides between the two texts; other bits of the output value have no effect
    // here.
    list.Add(L"Dig. output", LoadUlvoString((s.m_nDigOut & 1) ? IDS_ULVO_ACO_CLOSE : IDS_ULVO_ACO_OPEN));
    list.Add(L"Analog input", Fmt(L"%g V", s.m_dAnalogIn));
    list.Add(L"Absorbance", Fmt(L"%.6lf mAU", p.absorbance));
    list.Add(L"Reference", EnergyText(s.m_bReferenceValid, s.m_dReference));
    list.Add(L"Sample", EnergyText(s.m_bSampleValid, s.m_dSample));
    list.Add(L"User specification", p.userSpec);
    list.Add(L"Adv. specification", p.advSpec);
}

void AddUlvoOtherLines(const CUlvoStatus& status, InfoItemList& list) {
    list.AddHeader(L"Other");
    // The cast takes the seconds as unsigned, so a counter with its top bit set still gives
    // positive hours. 9000 shows as "2.5000 h".
    list.Add(L"DeviceTime", Fmt(L"%.4lf h", static_cast<DWORD>(status.m_nDeviceTime) / 3600.0));
}

// ---- logs -------------------------------------------------------------------------------

int DecodeUlvoErrorLogChunk(const BYTE* reply, int length, WORD first, ErrorLogList& list) {
    // The shared decoder does the bounds and index checks; the function passed in supplies this
    // module's error texts, which the event log below does without.
    return DecodeSyncErrorLogChunk(reply, length, first, [](int code) { return FormatErrorText(code); }, list);
}

int DecodeUlvoEventLogChunk(const BYTE* reply, int length, WORD first, EventLogList& list) {
    return DecodeSyncEventLogChunk(reply, length, first, list);
}
