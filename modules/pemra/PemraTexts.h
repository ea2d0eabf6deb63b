// The Pemra collector's code tables: its operating states, error codes
// (bit numbers of the status record's error mask) with their severities,
// and warning codes, as texts of the module's string table.
//
// Used by the poll, the state, the monitor panel, the decode dialogs and the
// information report; pure, any thread.
#pragma once

#include "kvo/win/cstring.h"

// Severities the station gets with an instrument error.
enum ePemraSeverity { PEMRA_SEVERITY_ERROR = 0, PEMRA_SEVERITY_WARNING = 5 };

// Operating states of the status record.
enum ePemraDeviceState {
    PEMRA_STATE_NONE = 0,
    PEMRA_STATE_IDLE = 1,
    PEMRA_STATE_BUSY = 2,
    PEMRA_STATE_RUNNING = 3,
    PEMRA_STATE_PAUSED = 4,
};

// A text of the module's string table.
CString LoadPemraText(UINT id);

// The string id of an error code; codes without their own text share
// "Unknown error!".
UINT ErrorTextId(int code);
UINT WarningTextId(int code);
CString ErrorText(int code);
CString WarningText(int code);
int ErrorSeverity(int code);
CString StateText(int state);
// The collector takes commands for a run while idle or running.
bool IsReadyState(int state);
bool IsIdleState(int state);
// Bit 4 of the status record's valve flags: the valve is on collect.
bool IsCollectingFlag(int valveFlags);
