// Identifiers of the OrvexDAD method prints' texts (print.rc); the yes/no
// values come from the audit's texts (orvexdad_audit_ids.h).
#pragma once

#define IDS_ORVEXDAD_PRN_TITLE 2526           // "OrvexDAD Method - %s (SN:%s)"
#define IDS_ORVEXDAD_PRN_PDA_TITLE 2544       // "OrvexDAD PDA Method - %s (SN:%s)"
#define IDS_ORVEXDAD_PRN_SAMPLING_RATE 3704
#define IDS_ORVEXDAD_PRN_TIME_CONSTANT 3705
#define IDS_ORVEXDAD_PRN_HALF_WIDTH 3706
#define IDS_ORVEXDAD_PRN_LAMP_STATE 3707
#define IDS_ORVEXDAD_PRN_START_AUTOZERO 3708
#define IDS_ORVEXDAD_PRN_SCAN_START 3721
#define IDS_ORVEXDAD_PRN_SCAN_END 3722
#define IDS_ORVEXDAD_PRN_SCAN_STEP 3723
