// Identifiers of the fraction-method change messages (audit.rc): one sentence
// per changed field of the collector's method, as the property control hands
// them to the station's audit trail.
#pragma once

#define IDS_PEMRA_CHG_FLOW_RATE 3600       // "Flow rate was changed from %.6lg to %.6lg %s."
#define IDS_PEMRA_CHG_DEAD_VOLUME 3601
#define IDS_PEMRA_CHG_TABLE_SIZE 3602      // row count; rows are compared only when it stays
#define IDS_PEMRA_CHG_ROW_START 3603
#define IDS_PEMRA_CHG_ROW_STOP 3604
#define IDS_PEMRA_CHG_ROW_VOLUME 3605
#define IDS_PEMRA_CHG_ROW_CONDITION 3606
#define IDS_PEMRA_CHG_ROW_SIGNAL 3607
#define IDS_PEMRA_CHG_ROW_START_LEVEL 3608
#define IDS_PEMRA_CHG_ROW_STOP_LEVEL 3609
#define IDS_PEMRA_CHG_ROW_START_SLOPE 3610
#define IDS_PEMRA_CHG_ROW_STOP_SLOPE 3611
#define IDS_PEMRA_CHG_ROW_FILTER 3612
#define IDS_PEMRA_CHG_ROW_NAME 3613
#define IDS_PEMRA_CHG_FLOW_BY 3616
#define IDS_PEMRA_CHG_RACK 3617            // "Rack %c was changed from %s to %s."
#define IDS_PEMRA_CHG_START_TUBE 3618
#define IDS_PEMRA_CHG_LAST_TUBE 3619
#define IDS_PEMRA_CHG_RESET_AT 3620
#define IDS_PEMRA_CHG_AFTER_LAST 3621
#define IDS_PEMRA_CHG_BRIGHTNESS 3623
#define IDS_PEMRA_CHG_BEEP_SET 3624
#define IDS_PEMRA_CHG_BEEP_CLEARED 3625
#define IDS_PEMRA_CHG_LEAK_MODE 3626
#define IDS_PEMRA_CHG_KEY_LOCK 3627
#define IDS_PEMRA_CHG_AIN_CFG 3628
#define IDS_PEMRA_CHG_DIN_CFG 3629         // "Dig. input %c mode was change from %s to %s."
#define IDS_PEMRA_CHG_DOUT_CFG 3630
