// The lines of the Gantu pump's device information report: the parameters
// (configuration, the status record and the pump's settings), the device
// and pump diagnostics, the wear parts, the limits, the calibration, the
// valve map and the boards. CGantuReportProtocol reads the records on the
// dialog's thread and hands them here; these functions read only what they
// are given (a reply bounded by the length given) and append to the
// caller's list. Pure, any thread.
#pragma once

#include <array>
#include <optional>

#include "GantuWire.h"
#include "InfoItemList.h"
#include "PumpStatus.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Replies of the diagnostic reads: the least that holds the record's
// required fields, and the most the pump sends.
constexpr int GANTU_DEVICE_DIAG_MIN = 27;
constexpr int GANTU_DEVICE_DIAG_MAX = 48;
constexpr int GANTU_PUMP_DIAG_MIN = 19;
constexpr int GANTU_PUMP_DIAG_MAX = 22;
constexpr int GANTU_PARTS_INFO_MIN = 32;
constexpr int GANTU_PARTS_INFO_MAX = 40;
constexpr int GANTU_ETHERNET_SIZE = 34;
// Boards 0 (main), 1 (display) and 2 (Ethernet module).
constexpr int GANTU_BOARD_COUNT = 3;

struct GantuPanelSettings {
    int Brightness = 0;  // 0 to 7
    BYTE Beep = 0;
    BYTE KeyLock = 0;
    BYTE LogLevel = 0;
    BYTE LeakageUse = 0;
};

struct GantuIoModes {
    BYTE Analog = 0;
    BYTE Input1 = 0;
    BYTE Input2 = 0;
    BYTE Output = 0;
};

struct GantuPurgeSettings {
    double Flow = 0.0;      // ml/min
    double Pressure = 0.0;  // MPa
    BYTE Minutes = 0;
};

// What the "Parameters" section is made of. A record the pump did not
// answer is absent and its lines are left out.
struct GantuInfoParameters {
    CString Model;
    int ChannelCount = 0;
    int GradCyclesIndex = 0;
    std::optional<PumpStatus> Status;
    std::optional<double> SetFlow;      // ml/min
    std::optional<double> SetPressure;  // MPa, the auxiliary pump's initial pressure
    std::optional<double> LowPressureLimit, HighPressureLimit;
    std::optional<GantuPumpSettings> PumpSettings;
    std::optional<GantuPanelSettings> Panel;
    std::optional<GantuIoModes> Io;
    std::optional<std::array<double, GANTU_CHANNELS>> SolventVolumes;  // ml
    std::optional<GantuPurgeSettings> Purge;
    CString UserSpec;
    CString AdvSpec;
};
// Heading "Parameters" and its lines.
void AddGantuParameterLines(const GantuInfoParameters& parameters, InfoItemList& list);

// The lines of a 0x1AA reply (under "Device Diag Info") of `length`
// bytes; a field the reply does not reach is left out. False, nothing
// appended, below GANTU_DEVICE_DIAG_MIN.
bool AddGantuDeviceDiagLines(const BYTE* reply, int length, InfoItemList& list);
// The lines of a 0x1AC reply (under "Pump Diag Info"); the pressures in
// the station's pressure unit `pressureUnit` (CPressure code). False,
// nothing appended, below GANTU_PUMP_DIAG_MIN.
bool AddGantuPumpDiagLines(const BYTE* reply, int length, long pressureUnit, InfoItemList& list);
// The lines of a 0x1AE reply (under "Parts Info"); the second check
// valves' counters show 0 when the reply ends before them (a pump with
// one pair). False, nothing appended, below GANTU_PARTS_INFO_MIN.
bool AddGantuPartsLines(const BYTE* reply, int length, InfoItemList& list);

// Heading "Limits Info" and the configuration's limits.
void AddGantuLimitsLines(const PumpLimits& limits, InfoItemList& list);

// What the "Calibration Info" section is made of; a read that failed is
// absent and its lines are left out.
struct GantuCalibrationInfo {
    std::optional<double> SensorOffset, SensorRatio;  // mV, MPa/mV
    std::optional<double> FlowRatio;                  // %
    // The angles at 5 % and 95 % (degrees), then the two optional values as
    // they came (CGantu_LCProtocol::ReadGradientCalibration).
    std::optional<std::array<double, 4>> Gradient;
};
// Heading "Calibration Info" and its lines.
void AddGantuCalibrationLines(const GantuCalibrationInfo& calibration, InfoItemList& list);

// The valve count and the valve of each channel A to D (under "Valve
// Mapping info").
void AddGantuValveMapLines(BYTE count, const BYTE valves[GANTU_CHANNELS], InfoItemList& list);

// The lines of board `index` (0 to 2) from its record as
// CGantu_LCProtocol::ReadBoardRecord gives it (words in host order): its
// name, hardware revision, firmware and unit text. False, nothing appended,
// for another index.
bool AddGantuBoardLines(int index, const BYTE record[GANTU_BOARD_RECORD_SIZE], InfoItemList& list);

// A pressure in MPa in the station's pressure unit with its unit text.
CString GantuPressureText(double megapascal, long pressureUnit);
