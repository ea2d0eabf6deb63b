// Identifiers of the Pemra collector's state texts (texts.rc): operating
// states, remarks of the state text, error and warning texts, the result
// table's own column names and the names of the level and slope outputs.
#pragma once

#define IDS_PEMRA_RESULT_TUBE 3709       // result table column 4
#define IDS_PEMRA_RESULT_VOLUME 3711     // result table column 6
#define IDS_PEMRA_REMARK_COLLECT_ALL 3712
#define IDS_PEMRA_REMARK_WASTE_ALL 3713
#define IDS_PEMRA_REMARK_END_OF_RACK 3714
#define IDS_PEMRA_RESULT_TUBE_ID 3732    // result table column 5
#define IDS_PEMRA_STATE_FIRST 3775       // + operating state 0..4
#define IDS_PEMRA_STATE_SERVICE 3781     // any other operating state
#define IDS_PEMRA_SIGNAL_LEVEL 3816      // output signal names
#define IDS_PEMRA_SIGNAL_SLOPE 3817
#define IDS_PEMRA_SIGNAL_UNITS 2540      // base units of both outputs
#define IDS_PEMRA_ERROR_UNKNOWN 4032
#define IDS_PEMRA_WARNING_UNKNOWN 4112
