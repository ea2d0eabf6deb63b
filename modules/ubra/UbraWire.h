// The Ubra pump's command lines: every request the module sends, the reply
// decoders and the scales the model fixes. A request is "#", two command
// letters, the access letter ("r" read, "w" write), a decimal argument for
// writes and a line feed; the pump answers the three letters, a decimal
// number for reads, and a line feed:
//
//   SCr  status code n: state n / 1000, error (n / 10) % 10, input 1 level
//        1 while bit 2 of n % 10 is clear      (200 ms)
//   STr / STw%d   pump state 0-8               (200 ms; 300 ms device-level)
//   PAr  pressure, counts of UbraPressureScale (200 ms)
//   FAr / FBr     actual flow, coarse / fine   (200 ms)
//   FSr / FSw%03.0f  coarse set point          (200 ms)
//   FFr / FFw%04.0f  fine set point            (200 ms; 300 ms as the probe)
//   PSr / PSw%03.0f  pressure limit            (200 ms)
//   IDr  "<model>-FW<firmware>-SN<serial>"     (500 ms)
//   HDr / HMr     total / motor seconds; HNr revolutions (300 ms)
//   CSw%03.0f (setting x 100) / MSw%d          (300 ms)
//
// Coarse flow counts are ml/min, fine ones 0.1 ml/min; both are ten times
// finer on the 10 ml/min heads. A refusal is the echo followed by "ERR",
// "???ERR" answers a command the pump does not know: the decoders take both
// (and any reply that is not the echo and a whole number) as a failure,
// whichever command it answers - a pump that refuses the fine-flow probe
// has no fine flow. Pure functions; any thread.
#pragma once

#include <string>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Reply time-outs (ms).
constexpr DWORD UBRA_TIMEOUT_COMMAND = 200;
constexpr DWORD UBRA_TIMEOUT_DEVICE = 300;
constexpr DWORD UBRA_TIMEOUT_IDENT = 500;
// The empty exchange of the user-configuration hooks.
constexpr DWORD UBRA_TIMEOUT_EMPTY = 500;

// Pump state codes ("STr", "STw", the thousands of "SCr").
enum : long {
    UBRA_STATE_IDLE = 0,
    UBRA_STATE_PURGE_READY = 1,
    UBRA_STATE_RUN = 2,
    UBRA_STATE_PURGE_RUN = 3,
    UBRA_STATE_ERROR = 4,
    UBRA_STATE_USER_CAL = 6,
    UBRA_STATE_INIT = 7,
    UBRA_STATE_FACTORY = 8,
};
// A state write carries the code modulo this.
constexpr long UBRA_STATE_CODES = 9;

// A reply as the user is shown it: quoted, up to its line end, other than
// printable characters as "?", cut after 40 characters.
std::string UbraShownReply(const std::string& reply);

// How a reply came out.
enum class UbraReply {
    Ok,
    Refused,         // the echo and "ERR"
    UnknownCommand,  // "???ERR"
    NoEcho,          // another command's reply, or cut before its echo
    BadNumber,       // no whole decimal number behind the echo
};

struct UbraStatus {
    long state = 0;
    long error = 0;
    BYTE input1 = 1;
};

struct UbraIdentity {
    CString model;
    CString firmware;
    CString serial;
};

// ---- requests ---------------------------------------------------------------------------
// "#" + command + "r\n" ("SC" gives "#SCr\n").
std::string UbraReadRequest(const char* command);
// "#STw<code>\n", the code as given.
std::string UbraStateRequest(long code);
// "#FSw%03.0f\n" with flow (x 10 on the fine heads) or, `fine`,
// "#FFw%04.0f\n" with flow x 10 (x 100).
std::string UbraFlowSetPointRequest(long model, bool fine, double flowMlMin);
// "#PSw%03.0f\n" with the limit in the model's pressure counts.
std::string UbraPressureLimitRequest(long model, double limitMpa);
// The counts that request carries: what the pump's "PSr" answers once it
// took it.
long UbraPressureLimitCounts(long model, double limitMpa);
// "#CSw%03.0f\n" with the setting x 100; "#MSw%d\n".
std::string UbraCSRequest(double value);
std::string UbraMSRequest(long value);

// ---- replies ------------------------------------------------------------------------------
// The three-letter echo of a request ("#SCr\n" -> "SCr"); empty for a
// request too short to have one.
std::string UbraEcho(const std::string& request);
// A write's acknowledgement: the echo (anything may follow it but "ERR").
UbraReply UbraCheckEcho(const char* reply, int length, const std::string& echo);
// A read's value: the echo, then an optional sign and decimal digits up to
// the line's end (CR, LF); `value` is left alone unless Ok.
UbraReply UbraReadValue(const char* reply, int length, const std::string& echo, long* value);
// The identification: "IDr" and a model word the module knows ("UBRAS",
// "ZORVA010PP", "UBRA"); false, `identity` alone, otherwise.
bool UbraParseIdentification(const char* reply, int length, UbraIdentity* identity);

// ---- values -------------------------------------------------------------------------------
UbraStatus UbraDecodeStatus(long code);
double UbraPressureFromCounts(long model, long counts);
// "FA"/"FS" counts when `fine` is false, "FB"/"FF" counts when true.
double UbraFlowFromCounts(long model, bool fine, long counts);
// The operating hours of a seconds counter.
double UbraHoursFromSeconds(long seconds);
