// Run-control codes the station passes to a subdevice's Start (and through
// it to the device). One table for the runtime and the station, so that both
// sides name the same moment by the same number. Codes below 10000 never
// reach the runtime: the subdevice object answers them itself.
#pragma once

enum eControlStart : long {
    CONTROL_START_FIRST = 10000,
    CONTROL_INSTRUMENT_OPENED = 10000,   // start communication
    CONTROL_INSTRUMENT_CLOSING = 10001,  // OnInstrumentClose, then stop communication
    CONTROL_INIT_RUN = 10008,            // methods applied; the subdevices prepare the run
    CONTROL_READY_CHECK = 10009,         // ready check / equilibration
    CONTROL_RUN_START = 10010,           // injection: run clock starts at 0
    CONTROL_RUN_END = 10011,
    CONTROL_RUN_STOP = 10012,
    CONTROL_RUN_ABORT = 10013,
    CONTROL_RUN_CANCEL = 10014,
    CONTROL_SEQUENCE_START = 10020,
    CONTROL_SEQUENCE_END = 10021,
    CONTROL_NEXT_INJECTION = 10022,  // the next injection's methods applied (as CONTROL_INIT_RUN)
    CONTROL_POST_RUN_HOLD = 20005,
};

// A run's start or end: the moments that put a mark into every channel's data.
constexpr bool IsRunBoundary(long code) { return code >= CONTROL_RUN_START && code <= CONTROL_RUN_CANCEL; }

// Which methods SetMethod addresses (the station's count argument): the
// current method for the negative values, the next one for the positive.
enum eSetMethod : long {
    SET_METHOD_CURRENT_EX = -2,
    SET_METHOD_CURRENT = -1,
    SET_METHOD_NEXT = 1,
    SET_METHOD_NEXT_EX = 2,
};

inline bool IsValidSetMethod(long value) {
    return value == SET_METHOD_CURRENT_EX || value == SET_METHOD_CURRENT || value == SET_METHOD_NEXT ||
           value == SET_METHOD_NEXT_EX;
}
