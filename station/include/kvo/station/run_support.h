// Pieces of `station run` that decide what the user is told and how an
// instrument is reached, apart from the acquisition so that each can be
// tested alone. Pure functions (the COM port choice reads the platform
// settings); called on the station's main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/station/run_options.h"

class CKeyNode;

namespace kvo::station {

// A failed connection's system error in words: "connection refused",
// "timed out", "no route to the host", ...; "system error N" otherwise.
std::string linkFailureWords(unsigned long systemError);
// Where a command works, for "tavra <where>": "in demo mode", or "on " and
// the described instrument ("on the bundled simulator at ...").
std::string onTarget(RunTarget target, const std::string& described);
// Whether the system error says the connection could not be made at all
// (refused, timed out, unreachable, no such device), rather than broke.
bool isConnectFailure(unsigned long systemError);

// Where a method or configuration file differs from the tree the module
// itself saves, as the reasons a module refuses to load it: "Detector:
// ModePars is missing", "Detector: PriLamp holds text, the module keeps an
// integer", "Detector: ChannelsPars holds 12 bytes, the module keeps 96".
// Keys the file has and the module does not are named too ("... is not a
// key of the module's method"). `where` prefixes each line.
std::vector<std::string> keyTreeMismatches(const CKeyNode& file, const CKeyNode& module, const std::string& where);

// A method or configuration file read for the user: what is wrong is told
// in one line, "cannot read the WHAT PATH: " with the system's reason for a
// file that cannot be opened, or the line and column of malformed JSON and
// what was expected there. Throws std::runtime_error.
std::unique_ptr<CKeyNode> readKeyTreeFile(const std::string& path, const std::string& what);

// The model a method was saved for, lower case, by the prefix of its class
// name ("Qor_DetectorPoolMethod": "qor") on its own node or a subdevice
// class's node below it; empty when it names no class.
std::optional<std::string> methodModel(const CKeyNode& method);

// A method file for `model`: read as readKeyTreeFile does, and refused in
// one line when its class names say it is another known model's. Throws
// std::runtime_error.
std::unique_ptr<CKeyNode> readMethodFile(const std::string& path, const std::string& model);

// The COM number whose KVO_COM<n> setting names `device` already, else the
// first one no setting names; nullopt when all 255 are taken.
std::optional<int> comPortFor(const std::string& device);

// One channel's losses for the summary: "Detector A 45 samples (4.5 s) in 2 gaps".
std::string channelLossText(const std::string& name, std::size_t missing, std::size_t gaps, double periodSeconds,
                            const char* what = "samples");

}  // namespace kvo::station
