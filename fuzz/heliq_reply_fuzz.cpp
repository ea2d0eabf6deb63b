// The Heliq thermostat's replies as the module decodes them: the status
// record, the identification, a temperature or tolerance, the temperature
// range, the panel settings, the I/O configuration and the diagnostics of
// the information report.
//
// Input: a first byte choosing the decoder (its value modulo 7), then the
// reply's payload.
//
// Each decoder reads nothing past the payload (the copy has exactly its
// length), accepts exactly the payloads long enough for its record and, when
// it accepts, gives back what the bytes say: the masks' words and the status,
// input and output bytes as sent, temperatures within what a signed 16-bit
// field of hundredths carries, the analog input within an unsigned one, an
// identification only with the "HELI" prefix, brightness and leakage mode
// mapped back from the wire, and twelve diagnostics lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "HeliqWire.h"
#include "keytree_input.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

DWORD Word32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]); }

bool IsTemperature(double t) { return t >= -327.68 && t <= 327.67; }

void checkStatus(const BYTE* p, int n) {
    ThermostatStatus s;
    const bool ok = HeliqDecodeStatus(p, n, s);
    if (ok != (n >= HELIQ_STATUS_SIZE)) fail();
    if (!ok) return;
    if (s.ErrorMask.GetWord(0) != Word32(p) || s.ErrorMask.GetWord(1) != Word32(p + 4)) fail();
    if (s.WarningMask.GetWord(0) != Word32(p + 8) || s.WarningMask.GetWord(1) != Word32(p + 12)) fail();
    if (s.Status != p[16] || s.DigitalInputs != p[18] || s.DigitalOutput != p[19]) fail();
    if (!(s.AnalogInput >= 0.0 && s.AnalogInput <= 6553.5) || !IsTemperature(s.Temperature)) fail();
}

void checkIdentity(const BYTE* p, int n) {
    const auto id = HeliqDecodeIdentity(p, n);
    const bool expected = n >= HELIQ_IDENT_SIZE && std::memcmp(p, "HELI", 4) == 0;
    if (id.has_value() != expected) fail();
    if (id && (id->DevName.Left(4) != L"HELI" || id->Serial.GetLength() > 16 || id->Model.GetLength() > 4)) fail();
}

void checkTemperature(const BYTE* p, int n) {
    double t = 999.0;
    const bool ok = HeliqDecodeTemperature(p, n, t);
    if (ok != (n >= HELIQ_TEMPERATURE_SIZE) || (ok ? !IsTemperature(t) : t != 999.0)) fail();
}

void checkRange(const BYTE* p, int n) {
    HELIQ_TEMPERATURE_RANGE r{999.0, 999.0};
    const bool ok = HeliqDecodeTemperatureRange(p, n, r);
    if (ok != (n >= HELIQ_TEMPERATURE_RANGE_SIZE)) fail();
    if (ok ? !IsTemperature(r.MinTemp) || !IsTemperature(r.MaxTemp) : r.MinTemp != 999.0) fail();
}

void checkPanel(const BYTE* p, int n) {
    HELIQ_PANEL panel{-9, -9, -9, -9, -9};
    const bool ok = HeliqDecodePanel(p, n, panel);
    if (ok != (n >= HELIQ_PANEL_SIZE)) fail();
    if (!ok) return;
    if (panel.Brightness != p[0] - 1 || panel.LeakMode != 2 - p[3] || panel.BeepMask != p[1]) fail();
    // What was decoded goes out as it came.
    if (HeliqEncodePanel(panel) != HeliqBytes(p, p + HELIQ_PANEL_SIZE)) fail();
}

void checkIoConfig(const BYTE* p, int n) {
    HELIQ_IO_CONFIG io{-1, -1, -1, -1};
    const bool ok = HeliqDecodeIoConfig(p, n, io);
    if (ok != (n >= HELIQ_IO_CONFIG_SIZE)) fail();
    if (ok && HeliqEncodeIoConfig(io) != HeliqBytes(p, p + HELIQ_IO_CONFIG_SIZE)) fail();
}

void checkDiagnostics(const BYTE* p, int n) {
    HELIQ_DIAGNOSTICS d;
    const bool ok = HeliqDecodeDiagnostics(p, n, d);
    if (ok != (n >= HELIQ_DIAGNOSTICS_SIZE)) fail();
    if (!ok) return;
    if (d.DeviceTime != Word32(p) || d.RunTime != Word32(p + 4)) fail();
    if (HeliqDiagnosticsLines(d).size() != 12) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0 || size > 9000) return 0;
    const std::vector<BYTE> reply(data + 1, data + size);
    const BYTE* p = reply.data();
    const int n = static_cast<int>(reply.size());
    switch (data[0] % 7) {
        case 0:
            checkStatus(p, n);
            break;
        case 1:
            checkIdentity(p, n);
            break;
        case 2:
            checkTemperature(p, n);
            break;
        case 3:
            checkRange(p, n);
            break;
        case 4:
            checkPanel(p, n);
            break;
        case 5:
            checkIoConfig(p, n);
            break;
        default:
            checkDiagnostics(p, n);
            break;
    }
    return 0;
}
