/*
 * Turns the collector's records into label and text lines appended to an InfoItemList, one
 * function for each group of the report. The lines appear in the order they are added, so the
 * caller's order of calls sets the order of the groups. Records arrive already read; the functions
 * scale their integers to the units shown and keep nothing between calls. A calibration, motion or
 * diagnostics record that could not be read arrives as null, and its labels are still listed.
 */
#include "PemraDeviceInfoReport.h"

#include "BitMaskList.h"
#include "PemraMethodTexts.h"
#include "PemraRacks.h"
#include "PemraTexts.h"
#include "SyncFrame.h"

namespace {

// The arguments pass through a variable argument list, where nothing converts them to what the
// format expects. Callers therefore cast each one to the type its specifier names: unsigned for
// %u, int for %d, wchar_t for %c, double for %lf and %g.
template <class... Args>
CString Fmt(LPCTSTR format, Args... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

CString Volts(unsigned millivolts) { return Fmt(L"%.3lf V", millivolts / 1000.0); }

// Taking a reference to an array of exactly two makes the compiler refuse a pointer or an array of
// another length; element 0 is x and element 1 is y.
CString XYSteps(const LONG (&v)[2]) {
    return Fmt(L"x=%d stp, y=%d stp", static_cast<int>(v[0]), static_cast<int>(v[1]));
}
CString XYMm(const float (&v)[2]) { return Fmt(L"x=%g mm, y=%g mm", double(v[0]), double(v[1])); }
CString XYSpeed(const float (&v)[2]) { return Fmt(L"x=%g mm/s, y=%g mm/s", double(v[0]), double(v[1])); }
CString XYAccel(const float (&v)[2]) { return Fmt(L"x=%g mm/s^2, y=%g mm/s^2", double(v[0]), double(v[1])); }

// Each axis has its own known flag, so one axis can show its distance while the other shows the
// unknown mark, even in a record that was read. A travel of 12345 gives "12.345 m".
CString Travel(const PEMRA_DIAGNOSTICS& d, int axis) {
    return d.TravelKnown[axis] ? Fmt(L"%.3lf m", d.Travel[axis] / 1000.0) : CString(kPemraInfoUnknown);
}

// The lines of a record, or each label with "---" when it was not read.
template <class Record, class Lines>
void AddOrUnknown(const Record* record, std::initializer_list<LPCTSTR> labels, Lines lines, InfoItemList& list) {
    if (record) {
        lines(*record);
        return;
    }
    for (LPCTSTR label : labels) list.Add(label, kPemraInfoUnknown);
}

}  // namespace

void AddPemraStatusLines(const PEMRA_STATUS& s, const CBitMask64& errors, const CBitMask64& warnings,
                         const CString& userSpec, const CString& advSpec, InfoItemList& list) {
    list.Add(L"Status", StateText(s.State));
    list.Add(L"Previous status", StateText(s.PrevState));
    list.Add(L"Errors", FormatBitMaskList(errors, -1));
    list.Add(L"Warnings", FormatBitMaskList(warnings, -1));
    list.Add(L"Plotter state", Fmt(L"%u", unsigned(s.Plotter)));
    list.Add(L"Mode", Fmt(L"%u", unsigned(s.Reserved45)));
    list.Add(L"CW valve", s.Valve ? L"On" : L"Off");
    // Tube 0 is the home position and has no rack letter. Otherwise 64 plus the rack number gives
    // the letter, 65 being "A": tube 15 with rack 1 and position 15 reads "15 (A15)", and rack 2
    // gives "B".
    list.Add(L"Tube position", s.Tube == 0
                                   ? CString(L"Home")
                                   : Fmt(L"%u (%c%d)", unsigned(s.Tube), wchar_t(64 + s.Rack), int(s.Position)));
    // Positions are held in tenths of a millimetre, so 1234 reads "123.4 mm".
    list.Add(L"XY position", Fmt(L"x=%.1lf mm, y=%.1lf mm", s.X / 10.0, s.Y / 10.0));
    list.Add(L"Dig. inputs", Fmt(L"0x%02X", unsigned(s.DigIn)));
    list.Add(L"Dig. output", Fmt(L"0x%02X", unsigned(s.DigOut)));
    // Millivolts shown as volts with two significant digits, not two decimals: 1234 reads "1.2 V".
    list.Add(L"Analog input", Fmt(L"%.2g V", s.AnalogIn / 1000.0));
    list.Add(L"Valves", Fmt(L"0x%02X", unsigned(s.ValveFlags)));
    list.Add(L"X-axis state", Fmt(L"%u", unsigned(s.XAxis)));
    list.Add(L"Y-axis state", Fmt(L"%u", unsigned(s.YAxis)));
    list.Add(L"User specification", userSpec);
    list.Add(L"Adv. specification", advSpec);
    // The counter is in seconds: 5400 reads "1.500 h".
    list.Add(L"Device time", Fmt(L"%.3lf h", s.DeviceTime / 3600.0));
}

// Only the two rack types are needed: the tube count and the volume limit are worked out from the
// pair by TotalTubes and MinTubeVolume, so they follow whatever types the caller passes.
void AddPemraRackParameterLines(int rackA, int rackB, InfoItemList& list) {
    list.AddHeader(L"Parameters");
    list.Add(L"Rack A", RackTypeText(rackA));
    list.Add(L"Rack B", RackTypeText(rackB));
    list.Add(L"Max. tubes", Fmt(L"%d", TotalTubes(rackA, rackB)));
    list.Add(L"Max. volume", Fmt(L"%.1lf ml", MinTubeVolume(rackA, rackB)));
}

// Flow, delays and dead volume are held in tenths, so a flow of 125 reads "12.5 ml/min". First
// tube and tube volume are whole numbers; the doubled percent sign prints one.
void AddPemraSettingsLines(const PemraSettingsRecord& r, InfoItemList& list) {
    list.Add(L"Flow", Fmt(L"%.1lf ml/min", r.Flow / 10.0));
    list.Add(L"First tube", Fmt(L"%u", unsigned(r.FirstTube)));
    list.Add(L"Begin delay", Fmt(L"%.1lf s", r.BeginDelay / 10.0));
    list.Add(L"End delay", Fmt(L"%.1lf s", r.EndDelay / 10.0));
    list.Add(L"Tube volume", Fmt(L"%u %%", unsigned(r.TubeVolume)));
    list.Add(L"Dead volume", Fmt(L"%.1lf ml", r.DeadVolume / 10.0));
}

// Unlike the settings, levels and slopes are shown as stored, without scaling.
void AddPemraThresholdLines(const PEMRA_THRESHOLDS& t, InfoItemList& list) {
    list.Add(L"Start level", Fmt(L"%u mV", unsigned(t.StartLevel)));
    list.Add(L"Stop level", Fmt(L"%u mV", unsigned(t.StopLevel)));
    list.Add(L"Start slope", Fmt(L"%u mV/min", unsigned(t.StartSlope)));
    list.Add(L"Stop slope", Fmt(L"%u mV/min", unsigned(t.StopSlope)));
}

// The sound line joins the texts of the set bits with "|", the separator going in only once
// something precedes it. A mask of 5 gives the texts of bits 0 and 2; a mask of 0 leaves the line
// empty. Bits above 3 are ignored, as the loop covers four.
void AddPemraPanelLines(const PEMRA_PANEL& p, InfoItemList& list) {
    CString sound;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(p.BeepMask & (1u << bit))) continue;
        if (!sound.IsEmpty()) sound += L"|";
        sound += LoadPemraText(kPemraBeepBitTexts[bit]);
    }
    list.Add(L"Disp. brightness", PemraBrightnessText(p.Brightness));
    list.Add(L"Leakage use", PemraChoiceText(kPemraLeakModeTexts, p.Leakage));
    list.Add(L"Remote keylock", PemraChoiceText(kPemraKeyLockTexts, p.KeyLock));
    list.Add(L"Sound", sound);
    list.Add(L"Autonext", p.AutoNext ? L"Yes" : L"No");
}

void AddPemraIOLines(const PEMRA_IO& io, InfoItemList& list) {
    list.Add(L"DIn1Cfg", PemraChoiceText(kPemraDigitalInputTexts, io.DigIn1Mode));
    list.Add(L"DIn2Cfg", PemraChoiceText(kPemraDigitalInputTexts, io.DigIn2Mode));
    list.Add(L"DOutCfg", PemraChoiceText(kPemraDigitalOutputTexts, io.DigOutMode));
}

// Minimum and maximum positions are in motor steps, while reference and home are in millimetres,
// hence the two formatters. The callback runs before AddOrUnknown returns, so holding the list by
// reference is sound.
void AddPemraCalibrationLines(const PEMRA_CALIBRATION* calibration, InfoItemList& list) {
    AddOrUnknown(
        calibration, {L"Min. position", L"Max. position", L"Ref. position", L"Home position", L"Rack gap", L"CoefMM"},
        [&list](const PEMRA_CALIBRATION& c) {
            list.Add(L"Min. position", XYSteps(c.MinPos));
            list.Add(L"Max. position", XYSteps(c.MaxPos));
            list.Add(L"Ref. position", XYMm(c.RefPos));
            list.Add(L"Home position", XYMm(c.HomePos));
            list.Add(L"Rack gap", Fmt(L"x=%g mm", double(c.RackGapX)));
            list.Add(L"CoefMM", Fmt(L"x=%g, y=%g", double(c.StepsPerMm[0]), double(c.StepsPerMm[1])));
        },
        list);
}

void AddPemraMotionLines(const PEMRA_MOTION* motion, InfoItemList& list) {
    AddOrUnknown(
        motion, {L"Min. speed", L"Max. speed", L"Acceleration", L"Deceleration"},
        [&list](const PEMRA_MOTION& m) {
            list.Add(L"Min. speed", XYSpeed(m.MinSpeed));
            list.Add(L"Max. speed", XYSpeed(m.MaxSpeed));
            list.Add(L"Acceleration", XYAccel(m.Acceleration));
            list.Add(L"Deceleration", XYAccel(m.Deceleration));
        },
        list);
}

// A null record lists all thirteen labels as unknown. The four leak voltages depend on their
// index: 0 and 1 are the low and high S values, 2 and 3 the low and high R values.
void AddPemraDiagnosticsLines(const PEMRA_DIAGNOSTICS* diagnostics, InfoItemList& list) {
    AddOrUnknown(
        diagnostics,
        {L"PS voltage", L"Temperature", L"LeakSenLowSVolt", L"LeakSenHighSVolt", L"LeakSenLowRVolt",
         L"LeakSenHighRVolt", L"Valves voltage", L"Valves current", L"OptoSwitch", L"StatMotorX", L"StatMotorY",
         L"StatCW", L"RunTime"},
        [&list](const PEMRA_DIAGNOSTICS& d) {
            list.Add(L"PS voltage", Volts(d.SupplyMv));
            list.Add(L"Temperature", Fmt(L"%d \u00B0C", int(d.TemperatureC)));
            list.Add(L"LeakSenLowSVolt", Volts(d.LeakMv[0]));
            list.Add(L"LeakSenHighSVolt", Volts(d.LeakMv[1]));
            list.Add(L"LeakSenLowRVolt", Volts(d.LeakMv[2]));
            list.Add(L"LeakSenHighRVolt", Volts(d.LeakMv[3]));
            list.Add(L"Valves voltage", Volts(d.ValvesMv));
            list.Add(L"Valves current", Fmt(L"%d mA", int(d.ValvesMa)));
            // Bit 0 belongs to x and bit 1 to y, a set bit reading "close": a value of 2 gives
            // "x-open, y-close".
            list.Add(L"OptoSwitch",
                     Fmt(L"x-%s, y-%s", (d.Opto & 1) ? L"close" : L"open", (d.Opto & 2) ? L"close" : L"open"));
            list.Add(L"StatMotorX", Travel(d, 0));
            list.Add(L"StatMotorY", Travel(d, 1));
            list.Add(L"StatCW", Fmt(L"%u", unsigned(d.ValveSwitches)));
            list.Add(L"RunTime", Fmt(L"%.3lf h", d.RunTimeS / 3600.0));
        },
        list);
}

// The standard count is listed even when it is 0, but without user racks the custom count is left
// out altogether. Racks are labelled by their own Id, not by their place in the vector.
void AddPemraRackTypeLines(const std::vector<RackRecord>& standard, const std::vector<RackRecord>& user,
                           InfoItemList& list) {
    auto types = [&list](const std::vector<RackRecord>& racks) {
        for (const RackRecord& r : racks) list.Add(Fmt(L"Rack %u", unsigned(r.Id)), r.GetText());
    };
    list.Add(L"Basic Count", Fmt(L"%u", unsigned(standard.size())));
    types(standard);
    if (user.empty()) return;
    list.Add(L"Custom Count", Fmt(L"%u", unsigned(user.size())));
    types(user);
}

// The length is checked before any byte is read or line added, so a false return leaves the list
// as it was.
bool AddPemraEthernetLines(const BYTE* reply, int length, InfoItemList& list) {
    if (!reply || length < PEMRA_ETHERNET_SIZE) return false;
    const bool link = reply[0] != 0;
    list.Add(L"Link", link ? L"Up" : L"Down");
    list.Add(L"Conn", link ? L"Established" : L"Off");
    // Only 0 and 2 are told apart; every other value reads "DHCP".
    list.Add(L"NetState", reply[2] == 0 ? L"Static" : reply[2] == 2 ? L"AutoIP" : L"DHCP");
    static constexpr LPCTSTR kAddresses[] = {L"IP", L"Netmask", L"Gateway"};
    for (int i = 0; i < 3; ++i) {
        // The three addresses follow each other from byte 4, four bytes each: IP at 4, netmask at
        // 8, gateway at 12. The MAC text starts right after them at 16.
        const BYTE* a = reply + 4 + 4 * i;
        list.Add(kAddresses[i], Fmt(L"%u.%u.%u.%u", unsigned(a[0]), unsigned(a[1]), unsigned(a[2]), unsigned(a[3])));
    }
    list.Add(L"MAC", SyncTextAt(reply + 16, 18));
    return true;
}
