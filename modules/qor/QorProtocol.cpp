/*
 * Formats the instrument's settings and actions as two-letter ASCII commands and cuts numbers out
 * of the replies at fixed positions. A reading wrapper sends its command and decodes LastReply
 * before a further exchange replaces it. ReadInstrument has to run first on a connection, because
 * the series flag it leaves in the device record decides which commands ReadStatus and
 * SetSpectraStream send and whether ReadDigitalOutputs has a source. That record is shared with
 * callers on other threads, hence the atomic loads and exchanges. In demo mode several operations
 * work on the record alone and send nothing.
 */
#include "QorProtocol.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "CtrlApp.h"
#include "Device.h"
#include "HiResTimer.h"
#include "Pipe.h"
#include "QorModel.h"
#include "QorROConfig.h"
#include "QorStatus.h"
#include "QorStreamLines.h"
#include "QorTexts.h"
#include "SerialPipeCTS_DSR.h"
#include "afxwin.h"
#include "kvobase.h"
#include "qor_stream.h"
#include "qor_texts.h"


CQorProtocol::CQorProtocol(CDevice* device) : CAsciiLineProtocol(device, kReplyTimeout) {}

CQorProtocol::~CQorProtocol() = default;

// Finds the record through the device's IQorDeviceSite side. A dynamic_cast of a null pointer
// gives null, so a missing device and a device of another kind end in the same branch. A null
// expression keeps the miss silent; otherwise it is reported as a failed assertion. The pointer
// belongs to the device and must not be deleted.
CQorDeviceRecord* CQorProtocol::Record(const char* expression) {
    auto* site = dynamic_cast<IQorDeviceSite*>(GetDevice());
    if (!site) {
        if (expression) KvoAssertFailed(__FILE__, __LINE__, expression);
        return nullptr;
    }
    return &site->GetQorRecord();
}

// A missing record counts as "not series 18" and raises no assertion, since Record gets a null
// expression.
bool CQorProtocol::IsSeries18() {
    CQorDeviceRecord* record = Record(nullptr);
    return record && record->m_bSeries18.load();
}

// ---- identification --------------------------------------------------------------------------------

bool CQorProtocol::ReadText(const char* command, CString* text) {
    // The minimum length is 0 because texts have no fixed width. The text starts at index 3,
    // behind the two command letters and the "r" of the reply.
    if (!ReadCommand(command, 0)) return false;
    *text = LastReply().TextFrom(3);
    return true;
}

bool CQorProtocol::ReadIdentification(CString* devName, CString* model, CString* serialNumber, CString* firmware,
                                      CString* oemName, CString* aSpec, CString* vfdName) {
    if (IsDemoMode()) {
        // The demo device name also serves as the extended name. The aSpec and vfdName outputs are
        // left as the caller passed them.
        if (devName) *devName = kQorDemoDevName;
        if (model) *model = kQorDemoModel;
        if (serialNumber) serialNumber->LoadString(AfxGetInstanceHandle(), IDS_QOR_DEMO_SERIAL);
        if (firmware) *firmware = kQorDemoFirmware;
        if (oemName) *oemName = kQorDemoDevName;
        return true;
    }
    // The device type is asked twice before the instrument counts as absent:
    // the first line after a connection may be lost to the line's start.
    bool typed = false;
    // A reply that does not begin with "DTr" uses up an attempt just as silence does.
    for (int attempt = 0; attempt < 2 && !typed; ++attempt)
        typed = Exchange("#DTr\n", GetReplyTimeout()) && LastReply().StartsWith("DTr");
    if (!typed) return false;
    // The type is kept in its own string because the commands below replace LastReply, and the
    // extended name still needs it.
    const CString type = LastReply().TextFrom(3);
    // An instrument of a foreign type is turned away before its name is handed out or a further
    // command is sent.
    if (!IsAcceptedDeviceType(type)) return false;
    if (devName) *devName = type;

    // A refused model query ("MDrERR") is no model code: the channels and
    // the spectra follow from it.
    if (model && !ReadText("MD", model)) return false;
    if (serialNumber && !ReadText("SN", serialNumber)) return false;
    if (firmware) {
        firmware->Empty();
        if (ReadCommand("SW", 0)) FormatFirmwareWord(LastReply(), 3, *firmware);
    }
    if (oemName) {
        oemName->Empty();
        // The result is ignored on purpose: without an extended name the string stays empty and
        // the next step gets it together with the device type.
        ReadText("EX", oemName);
        *oemName = ExtendedNameOrDeviceType(*oemName, type);
    }
    if (aSpec) {
        aSpec->Empty();
        ReadText("AS", aSpec);
    }
    if (vfdName) {
        vfdName->Empty();
        ReadText("XN", vfdName);
    }
    return true;
}

bool CQorProtocol::ReadLampHours(double* hours, CString* lampId) {
    if (!ReadCommand("LL", 14)) return false;
    double value = 0.0;
    // The hours are decoded before "LN" goes out, because that command replaces LastReply. A
    // failed "LN" leaves the identification empty but does not fail the call.
    if (!DecodeLampHours(LastReply(), &value)) return ReplyUnreadable();
    if (hours) *hours = value;
    if (lampId) {
        lampId->Empty();
        ReadText("LN", lampId);
    }
    return true;
}

// Sets the record's flags first and then copies series and channel count into the stream state, so
// that the decoder and the commands work from the same classification. Calling it with a new type
// or model must update both places, which is why nothing else here sets them singly.
void CQorProtocol::ClassifyModel(CQorDeviceRecord& record, LPCTSTR devName, LPCTSTR model) {
    record.m_bExtended = IsExtendedModel(devName);
    record.m_bSeries18 = IsSeries18Model(devName);
    record.m_bFix = IsFixModel(devName);
    record.m_bZet = IsZetModel(devName);
    record.m_nChannelCount = GetModelChannelCount(devName, model);
    record.m_Stream.SetSeries18(record.m_bSeries18.load());
    record.m_Stream.SetChannelCount(record.m_nChannelCount.load());
}

bool CQorProtocol::ReadInstrument(QorInstrumentFacts& facts) {
    // The record is fetched before anything is sent, so a device without one costs no exchange.
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    if (!ReadIdentification(&facts.devName, &facts.model, &facts.serialNumber, &facts.firmware, &facts.oemName,
                            &facts.aSpec, &facts.vfdName))
        return false;
    ClassifyModel(*record, facts.devName, facts.model);
    int hz = 0;
    // The sample rate is optional: when the query fails, the stream keeps the rate it had and the
    // connection goes on.
    if (ReadSampleRate(&hz)) record->m_Stream.SetSampleRate(hz);
    if (!ReadLampHours(&facts.lampHours, &facts.lampId)) return false;
    if (!ReadWavelengthRange(&facts.wlMin, &facts.wlMax)) return false;
    // ClampToMeasuredRange overwrites its arguments even when it fails, so the reported limits are
    // saved for the error text.
    const int reportedMin = facts.wlMin, reportedMax = facts.wlMax;
    // A range wholly outside what the module measures leaves no window to
    // set: the connection fails and says why.
    if (!ClampToMeasuredRange(facts.wlMin, facts.wlMax)) {
        if (CDevice* device = GetDevice()) {
            CString text;
            text.Format(LoadQorString(IDS_QOR_RANGE_UNUSABLE), reportedMin, reportedMax);
            device->ReportDeviceError(QOR_SEVERITY_ERROR, IDS_QOR_RANGE_UNUSABLE, text);
        }
        return false;
    }
    // The record takes the limits only after the clamp has succeeded, so it holds a window within
    // 200 to 800 nm.
    record->m_nWLMin = facts.wlMin;
    record->m_nWLMax = facts.wlMax;
    int state = 0;
    CBitMask64 errors;
    // This test relies on ClassifyModel having run above. A failed status read does not fail the
    // connection; hasOptions is then simply not set.
    if (record->m_bSeries18.load() && ReadStatus(&state, &errors)) {
        // The header is read after ReadStatus, which has just put a new status record through
        // ApplyStatusRecord.
        const BYTE options = record->GetHeader()[QOR_STATUS_OPTIONS];
        if (options & CQorROConfig::OPTION_DISP) facts.vfdName = facts.oemName;
        facts.optionByte = options;
        facts.hasOptions = true;
    }
    return true;
}

// ---- method settings ---------------------------------------------------------------------------------

bool CQorProtocol::ReadDigit(const char* command, int* value) {
    // The length 5 is three letters, one digit and the line feed, as in "TCr3" with its line end,
    // where the digit stands at index 3.
    if (!value || !ReadCommand(command, 5)) return false;
    return LastReply().ReadPaddedDec(3, 1, value) || ReplyUnreadable();
}

// The format fixes the field width the instrument sees: with "%02d" a value of 5 goes out as "05",
// with "%d" as "5".
bool CQorProtocol::WriteNumber(const char* command, const char* format, int value) {
    return WriteCommand(command, Printf(format, value));
}

bool CQorProtocol::ReadSampleRate(int* hz) {
    if (!hz || !ReadCommand("SF", 6)) return false;
    return LastReply().ReadPaddedDec(3, 2, hz) || ReplyUnreadable();
}
bool CQorProtocol::WriteSampleRate(int hz) { return WriteNumber("SF", "%02d", hz); }

bool CQorProtocol::ReadTimeConstant(int* index) { return ReadDigit("TC", index); }
bool CQorProtocol::WriteTimeConstant(int index) { return WriteNumber("TC", "%d", index); }

bool CQorProtocol::ReadBandWidth(int* nm) {
    if (!nm || !ReadCommand("BW", 6)) return false;
    return LastReply().ReadPaddedDec(3, 2, nm) || ReplyUnreadable();
}
bool CQorProtocol::WriteBandWidth(int nm) { return WriteNumber("BW", "%02d", nm); }

bool CQorProtocol::ReadAutoLampMode(bool* on) {
    int value = 0;
    // The digit goes into a local first, so a failed read leaves the caller's flag alone. Any
    // digit other than 0 counts as on.
    if (!on || !ReadDigit("AL", &value)) return false;
    *on = value != 0;
    return true;
}
bool CQorProtocol::WriteAutoLampMode(bool on) { return WriteCommand("AL", on ? "1" : "0"); }

bool CQorProtocol::ReadDFunction(int* function) { return ReadDigit("OD", function); }
bool CQorProtocol::WriteDFunction(int function) { return WriteNumber("OD", "%d", function); }

bool CQorProtocol::ReadDThreshold(double* mAU) {
    int value = 0;
    if (!mAU || !ReadCommand("OT", 9)) return false;
    // The field counts hundredths of a mAU: "OTr00125" gives 125 and so 1.25 mAU.
    if (!LastReply().ReadPaddedDec(3, 5, &value)) return ReplyUnreadable();
    *mAU = value * 0.01;
    return true;
}
// Adding 0.5 before the cast rounds instead of cutting off. In floating point 0.29 * 100 falls
// just below 29; the cast alone would send 28, with the 0.5 it sends "00029".
bool CQorProtocol::WriteDThreshold(double mAU) { return WriteNumber("OT", "%05d", static_cast<int>(mAU * 100.0 + 0.5)); }

bool CQorProtocol::ReadWavelengths(int count, int* nm) {
    // The bound on count protects the local array of kMaxChannels values and is tested before the
    // command is sent. Each channel takes a letter and three digits: for two channels
    // "WLrA254B280" plus the line feed makes 12, which is 4 * 2 + 4.
    if (!nm || count < 1 || count > kMaxChannels || !ReadCommand("WL", 4 * count + 4)) return false;
    const CAsciiLine reply = LastReply();
    int values[kMaxChannels];
    // The letters must stand at 3, 7, 11 and so on, in order from "A". This catches a shifted or
    // shortened line whose digits could still read as numbers.
    if (!reply.Letters(3, count, 4, 'A')) return ReplyUnreadable();
    for (int k = 0; k < count; ++k)
        if (!reply.ReadPaddedDec(4 + 4 * k, 3, &values[k])) return ReplyUnreadable();
    // The copy waits until all channels have been read, so a damaged last field cannot leave the
    // caller with a mix of new and old wavelengths.
    std::copy(values, values + count, nm);
    return true;
}

bool CQorProtocol::WriteWavelengths(int count, const int* nm) {
    if (!nm || count < 1 || count > kMaxChannels) return false;
    std::string arguments;
    // The letter follows the position in the array: 254 and 280 become "A254B280", the layout
    // ReadWavelengths expects back.
    for (int k = 0; k < count; ++k) arguments += Printf("%c%03d", 'A' + k, nm[k]);
    return WriteCommand("WL", arguments);
}

bool CQorProtocol::ReadWavelengthRange(int* lower, int* upper) {
    if (!lower || !upper || !ReadCommand("WR", 12)) return false;
    const CAsciiLine reply = LastReply();
    int lo = 0, hi = 0;
    // In "WRrL190U700" the tags stand at 3 and 7 and the numbers at 4 and 8, giving 190 and 700.
    // Both go through locals, so the limits change together or not at all.
    if (reply.At(3) != 'L' || reply.At(7) != 'U' || !reply.ReadPaddedDec(4, 3, &lo) || !reply.ReadPaddedDec(8, 3, &hi))
        return ReplyUnreadable();
    *lower = lo;
    *upper = hi;
    return true;
}

bool CQorProtocol::ClampToMeasuredRange(int& lower, int& upper) {
    // A range of 190 to 900 becomes 200 to 800. A range of 850 to 900 becomes 850 to 800, and the
    // crossed limits make the result false. A range touching at one wavelength, such as 800 to
    // 900, still passes.
    lower = std::max(lower, 200);
    upper = std::min(upper, 800);
    return lower <= upper;
}

bool CQorProtocol::WriteWavelengthWindow(int from, int to) {
    return WriteCommand("WS", Printf("X%03dY%03d", from, to));
}

bool CQorProtocol::ReadBeepMask(int* mask) {
    unsigned value = 0;
    if (!mask || !ReadCommand("BM", 6)) return false;
    if (!LastReply().ReadPaddedHex(3, 2, &value)) return ReplyUnreadable();
    *mask = static_cast<int>(value);
    return true;
}
// The mask is cut to its low byte so that the field stays two hexadecimal digits wide: 0x1FF goes
// out as "FF".
bool CQorProtocol::WriteBeepMask(int mask) { return WriteNumber("BM", "%02X", mask & 0xFF); }

bool CQorProtocol::ReadNegativeRange(int* value) { return ReadDigit("NR", value); }
bool CQorProtocol::WriteNegativeRange(int value) { return WriteNumber("NR", "%d", value); }
bool CQorProtocol::ReadLeakMode(int* value) { return ReadDigit("LM", value); }
bool CQorProtocol::WriteLeakMode(int value) { return WriteNumber("LM", "%d", value); }
bool CQorProtocol::ReadRemoteKeyLock(int* value) { return ReadDigit("RK", value); }
bool CQorProtocol::WriteRemoteKeyLock(int value) { return WriteNumber("RK", "%d", value); }

bool CQorProtocol::ReadDisplay(int* channelSelection, int* brightness) {
    if (!channelSelection || !brightness || !ReadCommand("DS", 9)) return false;
    const CAsciiLine reply = LastReply();
    int b = 0, w = 0;
    if (reply.At(3) != 'B' || reply.At(5) != 'W' || !reply.ReadPaddedDec(4, 1, &b) || !reply.ReadPaddedDec(6, 1, &w))
        return ReplyUnreadable();
    // The instrument counts brightness from 1; 0 stays 0.
    *brightness = b > 0 ? b - 1 : b;
    *channelSelection = w;
    return true;
}

bool CQorProtocol::WriteDisplay(int channelSelection, int brightness) {
    // The counterpart of the shift in ReadDisplay: brightness 0 is sent as "B1" and reads back as
    // 0. Changing one side requires changing the other.
    return WriteCommand("DS", Printf("B%dW%dR0", brightness + 1, channelSelection));
}

// Reads one half of the settings of all four outputs, either ratios or offsets, and leaves the
// other half untouched. The letter of output k stands at 3 + stride * k with its number right
// behind it, so the stride must be width + 1.
bool CQorProtocol::ReadAnalogHalf(const char* command, int minLength, int stride, int width, bool offsets,
                                  AnalogOutputSettings* settings) {
    if (!settings) {
        KvoAssertFailed(__FILE__, __LINE__, "pAO!=0");
        return false;
    }
    if (!ReadCommand(command, minLength)) return false;
    const CAsciiLine reply = LastReply();
    int values[4];
    if (!reply.Letters(3, 4, stride, 'A')) return ReplyUnreadable();
    for (int k = 0; k < 4; ++k)
        if (!reply.ReadPaddedDec(4 + stride * k, width, &values[k])) return ReplyUnreadable();
    // Runs only after all four fields were read, so a damaged line changes no output.
    for (int k = 0; k < 4; ++k) (offsets ? settings->outputs[k].offset : settings->outputs[k].ratio) = values[k];
    return true;
}

bool CQorProtocol::ReadAnalogRatios(AnalogOutputSettings* settings) {
    return ReadAnalogHalf("AG", 12, 2, 1, false, settings);
}

bool CQorProtocol::WriteAnalogRatios(const AnalogOutputSettings* settings) {
    if (!settings) {
        KvoAssertFailed(__FILE__, __LINE__, "pAO!=0");
        return false;
    }
    const QorAnalogOutput* o = settings->outputs;
    // One digit per output matches the width of 1 that ReadAnalogRatios reads back; a ratio of two
    // digits would move the letters behind it.
    return WriteCommand("AG", Printf("A%dB%dC%dD%d", o[0].ratio, o[1].ratio, o[2].ratio, o[3].ratio));
}

bool CQorProtocol::ReadAnalogOffsets(AnalogOutputSettings* settings) {
    // Stride 5 and width 4 fit "AOrA+010B-050C+000D+100": the letters stand at 3, 8, 13 and 18,
    // and the sign is part of the field.
    return ReadAnalogHalf("AO", 24, 5, 4, true, settings);
}

bool CQorProtocol::WriteAnalogOffsets(const AnalogOutputSettings* settings) {
    if (!settings) {
        KvoAssertFailed(__FILE__, __LINE__, "pAO!=0");
        return false;
    }
    const QorAnalogOutput* o = settings->outputs;
    // "%+04d" writes a sign and at least three digits, so 10 becomes "+010" and -50 becomes
    // "-050". Offsets from -999 to 999 keep the field at four characters.
    return WriteCommand("AO",
                        Printf("A%+04dB%+04dC%+04dD%+04d", o[0].offset, o[1].offset, o[2].offset, o[3].offset));
}

bool CQorProtocol::ReadDigitalConfig(int* in1, int* in2, int* out1, int* out2) {
    if (!in1 || !in2 || !out1 || !out2 || !ReadCommand("FG", 10)) return false;
    const CAsciiLine reply = LastReply();
    unsigned i = 0, o = 0;
    // Each pair of digits packs two settings, the second in the high digit. "FGrI21O43" gives i =
    // 0x21 and o = 0x43, hence in1 = 1, in2 = 2, out1 = 3 and out2 = 4.
    if (reply.At(3) != 'I' || reply.At(6) != 'O' || !reply.ReadPaddedHex(4, 2, &i) || !reply.ReadPaddedHex(7, 2, &o))
        return ReplyUnreadable();
    *in1 = static_cast<int>(i & 15);
    *in2 = static_cast<int>(i / 16 & 15);
    *out1 = static_cast<int>(o & 15);
    *out2 = static_cast<int>(o / 16 & 15);
    return true;
}

bool CQorProtocol::WriteDigitalConfig(int in1, int in2, int out1, int out2) {
    // The high digit is written first, so the second input and output come before the first. The &
    // 15 keeps each setting to one hexadecimal digit, which holds the positions of the others.
    return WriteCommand("FG", Printf("I%X%XO%X%X", in2 & 15, in1 & 15, out2 & 15, out1 & 15));
}

bool CQorProtocol::ReadOutputThresholds(int* a, int* b) {
    if (!a || !b || !ReadCommand("FT", 16)) return false;
    const CAsciiLine reply = LastReply();
    int first = 0, second = 0;
    if (reply.At(3) != 'A' || reply.At(9) != 'B' || !reply.ReadPaddedDec(4, 5, &first) ||
        !reply.ReadPaddedDec(10, 5, &second))
        return ReplyUnreadable();
    *a = first;
    *b = second;
    return true;
}

// "%+05d" gives a sign and four digits, the width of 5 that ReadOutputThresholds expects: 50 and
// -5 become "A+0050B-0005".
bool CQorProtocol::WriteOutputThresholds(int a, int b) { return WriteCommand("FT", Printf("A%+05dB%+05d", a, b)); }

// ---- actions -----------------------------------------------------------------------------------------

bool CQorProtocol::SetLamp(bool on) {
    if (IsDemoMode()) {
        CQorDeviceRecord* record = Record("pD");
        if (!record) return false;
        int state = QOR_STATE_IDLE;
        if (on) state = record->m_bPdaEnabled.load() ? QOR_STATE_CONT_SCAN : QOR_STATE_MEASURING;
        record->m_nState = state;
        return true;
    }
    if (!WriteCommand("LP", on ? "T" : "F")) return false;
    // The wish is noted only after the instrument accepted the command. A missing record does not
    // turn the accepted command into a failure.
    if (CQorDeviceRecord* record = Record("pD")) record->m_nLampAsked = on ? 1 : 0;
    return true;
}

bool CQorProtocol::Autozero() { return Transact("#ZRw\n", "ZRwT"); }

bool CQorProtocol::AutozeroOrWarn() {
    if (Autozero()) return true;
    if (CDevice* device = GetDevice())
        device->ReportDeviceError(QOR_SEVERITY_WARNING, IDS_QOR_AUTOZERO_FAILED,
                                  LoadQorString(IDS_QOR_AUTOZERO_FAILED));
    return false;
}

bool CQorProtocol::SendHC() { return WriteCommand("HC", "", kHCTimeout); }

bool CQorProtocol::SendBE() { return WriteCommand("BE", ""); }

bool CQorProtocol::WriteMF(bool on) {
    // Without a device there is nobody to send to: the command fails here
    // instead of going on to a transaction that cannot run.
    if (!GetDevice()) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    return WriteCommand("MF", on ? "T" : "F");
}

bool CQorProtocol::WriteSR() {
    if (!GetDevice()) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    return WriteCommand("SR", "1");
}

bool CQorProtocol::SetScanMode(bool on) {
    // The chain stops at the first refusal, and the steps already accepted are not taken back
    // here.
    if (on) return WriteMF(true) && Transact("#EMw\n", "EMwT") && Transact("#GMw\n", "GMwT");
    WriteMF(false);
    if (!Autozero()) {
        // Only the number of tries is left in the record; the off call itself neither waits for
        // nor repeats the autozero.
        if (CQorDeviceRecord* record = Record("pD")) record->m_nAutozeroRetry = kAutozeroRetries;
    }
    return true;
}

bool CQorProtocol::SetDataStream(bool on) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    const char* code = on ? "AXs" : "ABu";
    // The expected answer is the command without its "#" and line feed, so one string serves for
    // both. On a refusal the time of the last line stays as it was.
    if (!Transact(std::string("#") + code + "\n", code)) return false;
    if (on) {
        record->m_dLastLineTime = GetHiResTimeMs();
    }
    return true;
}

bool CQorProtocol::SetSpectraStream(bool on) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    bool ok;
    // The series decides the command set: series 18 switches by an argument of "MS", the others by
    // separate "SA" lines.
    if (record->m_bSeries18.load())
        ok = WriteCommand("MS", on ? "S1A0I0Q2" : "S0A0I0Q0");
    else if (on)
        ok = Exchange("#SAs\n", 0);  // the instrument starts its lines instead of answering
    else
        ok = Transact("#SAu\n", "SAu");
    // State and time change only when the start went through. Switching off leaves the state as it
    // is.
    if (ok && on) {
        record->m_nState = QOR_STATE_CONT_SCAN;
        record->m_dLastLineTime = GetHiResTimeMs();
    }
    return ok;
}

bool CQorProtocol::SetStream(bool on, bool spectra) { return spectra ? SetSpectraStream(on) : SetDataStream(on); }

// ---- digital inputs and outputs ---------------------------------------------------------------------

bool CQorProtocol::ReadDigitalInputs(BYTE* inputs) {
    if (IsDemoMode()) return true;
    if (!GetDevice()) {
        KvoAssertFailed(__FILE__, __LINE__, "pDevice!=0");
        return false;
    }
    CQorDeviceRecord* record = Record("pRW!=0");
    // When the user configuration does not use the inputs, the call ends here and the pipe is not
    // touched.
    if (!record || !record->m_bUseDigitalInputs.load()) return false;
    return ReadDeviceModemInputs(GetDevice(), inputs);
}

bool CQorProtocol::ReadDigitalOutputs(BYTE* outputs) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    if (IsDemoMode()) {
        if (outputs) *outputs = record->m_byDigitalOutputs.load();
        return true;
    }
    if (!record->m_bSeries18.load()) return false;
    // The outputs are the top two bits of the status byte, and the shift brings them down to bits
    // 0 and 1: 0xC0 becomes 3. A written output therefore shows up here only with a later status
    // record.
    if (outputs) *outputs = static_cast<BYTE>(record->GetStatusIO() >> 6);
    return true;
}

bool CQorProtocol::WriteDigitalOutputs(BYTE outputs) {
    if (IsDemoMode()) {
        CQorDeviceRecord* record = Record("pD");
        if (!record) return false;
        record->m_byDigitalOutputs = outputs;
        return true;
    }
    // Moves bits 0 and 1 up to where the status byte carries the outputs and drops the other bits:
    // 3 becomes 0xC0 and is sent as "C0", 2 becomes "80".
    const int request = ((outputs & 1) ? 0x40 : 0) | ((outputs & 2) ? 0x80 : 0);
    return WriteNumber("FS", "%02X", request);
}

// ---- status ---------------------------------------------------------------------------------------------

bool CQorProtocol::ParseStatusRecord(const char* text) {
    if (!text) return false;
    QorStatusRecord status;
    // Decoding fills a local record first; text that fails to decode never reaches the device
    // record.
    return DecodeStatusRecord(text, status) && ApplyStatusRecord(status);
}

bool CQorProtocol::ApplyStatusRecord(const QorStatusRecord& status) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    const BYTE previous = record->ApplyStatus(status);
    // The exchange tests and clears the flag in one step, so of two threads bringing a status only
    // one seeds the bytes. The early return skips the comparison below, which needs a real earlier
    // reading to find true changes.
    if (record->m_bFirstStatus.exchange(false)) {
        record->m_byDigitalInputs = status.InputBits();
        record->m_byDigitalOutputs = status.OutputBits();
        return true;
    }
    // The device cannot be null here, because Record has already found its record through it.
    for (const QorInputEdge& edge : FindInputEdges(previous, status.DigitalIO()))
        GetDevice()->OnInputChanged(edge.input, edge.on);
    return true;
}

bool CQorProtocol::ReadStatus(int* state, CBitMask64* errors) {
    if (!state || !errors) return false;
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    if (record->m_bSeries18.load()) {
        unsigned asked = record->m_nNextPage.load();
        // The remainder keeps the page within the known page types, whatever the counter holds.
        const unsigned page = asked % QOR_STATUS_PAGE_TYPES;
        if (!Transact(Printf("#SYr%X\n", page), "SYr")) return false;
        const CAsciiLine reply = LastReply();
        QorStatusRecord status;
        if (DecodeSYLine(reinterpret_cast<const BYTE*>(reply.Data()), reply.Length(), status) != QOR_LINE_OK)
            return ReplyUnreadable();
        // The record is updated before the outputs are set, so true means both carry the same
        // status.
        if (!ApplyStatusRecord(status)) return false;
        *state = status.State();
        *errors = status.ErrorMask();
        // A failed read asks the same page again; when the poll and the
        // station both ask, only one of them moves on to the next page.
        record->m_nNextPage.compare_exchange_strong(asked, (page + 1) % QOR_STATUS_PAGE_TYPES);
        return true;
    }
    if (!Transact("#SXr\n", "SXr")) return false;
    const CAsciiLine reply = LastReply();
    unsigned value = 0, bytes[4] = {};
    // The checksum is tested before any digit is used. Two digits of state at index 3 and four
    // bytes at 5, 7, 9 and 11 make up the ten characters from index 3.
    if (reply.Length() < 19 || !reply.HasCheckSum16(3, 10) || !reply.ReadPaddedHex(3, 2, &value))
        return ReplyUnreadable();
    for (int i = 0; i < 4; ++i)
        if (!reply.ReadPaddedHex(5 + 2 * i, 2, &bytes[i])) return ReplyUnreadable();
    BYTE mask[4];
    // Two hexadecimal digits give at most 255, so narrowing to BYTE loses nothing. State and
    // errors are set only after all four bytes were read.
    for (int i = 0; i < 4; ++i) mask[i] = static_cast<BYTE>(bytes[i]);
    *state = static_cast<int>(value);
    errors->FromBytes(mask, 4);
    return true;
}

// ---- user configuration ---------------------------------------------------------------------------------

bool CQorProtocol::EmptyTransaction() {
    if (IsDemoMode()) return true;
    Exchange(std::string(), kEmptyTransactionTimeout);
    return false;
}

bool CQorProtocol::ReadUserConfig(CRWConfig*) { return EmptyTransaction(); }

bool CQorProtocol::WriteUserConfig(CRWConfig*) { return EmptyTransaction(); }
