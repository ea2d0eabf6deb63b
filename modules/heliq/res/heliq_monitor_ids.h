// Identifiers of the Heliq monitor area (monitor.rc): the thermostat's monitor
// panel 1101, its items and the texts of its buttons, boxes and operator
// messages. The station and the other modules know the fixed ids; the
// area's own take 32600-32799.
#pragma once

#define IDD_HELIQ_THERMOSTAT_MONITOR 1101

#define IDC_HELIQ_MON_STATE 2271
#define IDC_HELIQ_MON_TEMPERATURE 2272
#define IDC_HELIQ_MON_HEATING 2273
#define IDC_HELIQ_MON_DIFFERENCE 2279
#define IDC_HELIQ_MON_INPUT1 2282
#define IDC_HELIQ_MON_INPUT2 2283
#define IDC_HELIQ_MON_CONTROL_ON 2285
#define IDC_HELIQ_MON_OUTPUT 2286
#define IDC_HELIQ_MON_ERRORS 2287
#define IDC_HELIQ_MON_WARNINGS 2288
#define IDC_HELIQ_MON_DECODE_ERRORS 2289
#define IDC_HELIQ_MON_DECODE_WARNINGS 2290
#define IDC_HELIQ_MON_INFO 2291
#define IDC_HELIQ_MON_LOG 2292

#define IDS_HELIQ_MON_INFO_DURING_RUN 3114
#define IDS_HELIQ_MON_LOG_DURING_RUN 3115
#define IDS_HELIQ_MON_TURN_OFF 3842
#define IDS_HELIQ_MON_TURN_ON 3843
#define IDS_HELIQ_MON_WARNING 3881
#define IDS_HELIQ_MON_NO_ERROR 3883
#define IDS_HELIQ_MON_DECODE_ERRORS 3884
#define IDS_HELIQ_MON_NO_WARNING 3885
#define IDS_HELIQ_MON_DECODE_WARNINGS 3886
#define IDS_HELIQ_MON_ASK_INFO 3887
#define IDS_HELIQ_MON_ASK_LOG 3888

// What the panel tells when the thermostat does not take a button's command.
#define IDS_HELIQ_MON_HEATING_FAILED 32600
#define IDS_HELIQ_MON_OUTPUT_FAILED 32601
#define IDS_HELIQ_MON_COMMAND_FAILED_CAPTION 32602
