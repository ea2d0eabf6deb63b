// Identifiers of the Heliq thermostat's state texts (texts.rc): the
// instrument's state, its error (3901-3931) and warning (3951-3964) texts and
// the demo instrument's serial number. Which code selects which text is
// HeliqTexts.cpp's table.
#pragma once

#define IDS_HELIQ_DEMO_SERIAL 3034
#define IDS_HELIQ_THERMOSTAT_OFF 3841
#define IDS_HELIQ_STATE_INIT 3850
#define IDS_HELIQ_STATE_PREOPERATIONAL 3851
#define IDS_HELIQ_STATE_IDLE 3852
#define IDS_HELIQ_STATE_HEATING 3853
#define IDS_HELIQ_STATE_COOLING 3854
#define IDS_HELIQ_STATE_READY 3855
#define IDS_HELIQ_STATE_NOT_READY 3856
#define IDS_HELIQ_CONTROL_OFF_BY_ERROR 3860
#define IDS_HELIQ_ERROR_FIRST 3901
#define IDS_HELIQ_ERROR_UNKNOWN 3931
#define IDS_HELIQ_WARNING_FIRST 3951
#define IDS_HELIQ_WARNING_UNKNOWN 3964
