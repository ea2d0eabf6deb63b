// String ids of the collector subdevice and its worker (fixed ids of the
// collector's string table).
#pragma once

#define IDS_PEMRA_METHOD_RESUME_PRESSED 3633
#define IDS_PEMRA_COLLECT_ALL_PRESSED 3634
#define IDS_PEMRA_WASTE_ALL_PRESSED 3635
#define IDS_PEMRA_MANUAL_NEXT_PRESSED 3636
// Commands the collector did not take during a run.
#define IDS_PEMRA_START_REFUSED 3640
#define IDS_PEMRA_STOP_REFUSED 3641
#define IDS_PEMRA_VALVE_REFUSED 3642
#define IDS_PEMRA_MOVE_REFUSED 3643
#define IDS_PEMRA_VALVE_COLLECT 3644
#define IDS_PEMRA_VALVE_WASTE 3645
// Where a fraction really went when the collector did not take a command.
#define IDS_PEMRA_TUBE_TAKEN 3646
#define IDS_PEMRA_NOT_COLLECTED 3647
#define IDS_PEMRA_MIXED 3648
#define IDS_PEMRA_WINDOW_CLOSED 3649
#define IDS_PEMRA_FRACTION_DELAY 3868
#define IDS_PEMRA_TUBE_NOT_SUPPORTED 3912
#define IDS_PEMRA_EVENT_SIMPLE 4201
#define IDS_PEMRA_EVENT_INTERVAL 4202
#define IDS_PEMRA_EVENT_DELAY 4203
