// `station report MODEL info|log|scan|method`: the module's own documents.
//
//   info    the device information report (RTF), read from the instrument
//   log     the device's error and event logs (RTF)
//   method  the subdevice's method report, printed (PNG pages)
//
// info and log are taken as a user takes them: the monitor panel's Info or
// Log command opens the dialog, which reads the instrument, and its "Save
// To File" command writes the document; the station answers the file
// dialog with the output path. method goes through the subdevice object's
// print interface onto the platform's page printer.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kvo/station/show_session.h"

namespace kvo::station {

enum class ReportKind { Info, Log, Scan, Method };

struct ReportOptions {
    std::string model;
    ReportKind kind = ReportKind::Info;
    std::string subdevice = "detector";
    InstrumentOptions instrument;
    // Default ./MODEL-KIND.rtf (method: ./MODEL-method-report.png; its
    // further pages go beside it as NAME-2.png, NAME-3.png, ...).
    std::optional<std::string> out;
    // method: the method file to report on, in place of the module's own.
    std::optional<std::string> methodFile;
    // --force: write into a folder that is not the user's own or that others
    // may write into.
    bool force = false;
};

struct ParsedReportOptions {
    std::optional<ReportOptions> options;
    std::string error;
};

ParsedReportOptions parseReportOptions(const std::vector<std::string>& args);
std::string reportUsageText();
std::string defaultReportFile(const ReportOptions& options);

// Exit codes: 0 written, 1 failure, 2 the report is not available in this
// module.
int runReport(const ReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kvo::station
