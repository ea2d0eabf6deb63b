// The lines of the Pemra collector's device information report: its last
// polled status, the rack parameters, the settings, signal thresholds, panel
// and I/O records, the calibration, motion and diagnostic records, the rack
// types it defines and its Ethernet module. CPemraReportProtocol reads the
// records on the dialog's thread and hands them here; these functions only
// read what they are given (a reply bounded by the length given) and append
// to the caller's list. Pure, any thread.
#pragma once

#include <vector>

#include "BitMask64.h"
#include "InfoItemList.h"
#include "PemraProtocol.h"
#include "RackRecord.h"
#include "kvo/win/cstring.h"

constexpr WORD PEMRA_CMD_ETHERNET = 0x0022;
constexpr int PEMRA_ETHERNET_SIZE = 34;

// The value of a line whose record could not be read.
inline constexpr LPCTSTR kPemraInfoUnknown = L"---";

// "Status" to "Device time" from the last polled status, the device's
// masks and the read-only configuration's U-spec and A-spec texts.
void AddPemraStatusLines(const PEMRA_STATUS& status, const CBitMask64& errors, const CBitMask64& warnings,
                         const CString& userSpec, const CString& advSpec, InfoItemList& list);
// Heading "Parameters": the rack types of places A and B, their tubes and
// smallest tube volume.
void AddPemraRackParameterLines(int rackA, int rackB, InfoItemList& list);
void AddPemraSettingsLines(const PemraSettingsRecord& settings, InfoItemList& list);
void AddPemraThresholdLines(const PEMRA_THRESHOLDS& thresholds, InfoItemList& list);
// Values without a text of their own in the module show empty.
void AddPemraPanelLines(const PEMRA_PANEL& panel, InfoItemList& list);
void AddPemraIOLines(const PEMRA_IO& io, InfoItemList& list);
// Null: the chain failed and each of its lines shows "---".
void AddPemraCalibrationLines(const PEMRA_CALIBRATION* calibration, InfoItemList& list);
void AddPemraMotionLines(const PEMRA_MOTION* motion, InfoItemList& list);
// A travel whose coefficient could not divide shows "---" too.
void AddPemraDiagnosticsLines(const PEMRA_DIAGNOSTICS* diagnostics, InfoItemList& list);
// "Basic Count" and a line per standard type, then, when the collector
// defines any, "Custom Count" and a line per user type.
void AddPemraRackTypeLines(const std::vector<RackRecord>& standard, const std::vector<RackRecord>& user,
                           InfoItemList& list);
// The lines of the Ethernet record; false, nothing appended, for a record
// shorter than PEMRA_ETHERNET_SIZE.
bool AddPemraEthernetLines(const BYTE* reply, int length, InfoItemList& list);
