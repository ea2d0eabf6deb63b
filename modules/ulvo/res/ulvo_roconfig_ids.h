// Identifiers of the Ulvo hardware configuration dialog and its texts
// (roconfig.rc). The texts take 3950-3959, a range no other Ulvo text uses.
#pragma once

#define IDD_ULVO_RO_CONFIG 2602

#define IDC_ULVO_HW_MODEL 2000
#define IDC_ULVO_HW_CONNECTION 2002
#define IDC_ULVO_HW_FIRMWARE 2003
#define IDC_ULVO_HW_SERIAL 2004
#define IDC_ULVO_HW_WL_RANGE 2005
#define IDC_ULVO_HW_LAMPS 2006
#define IDC_ULVO_HW_LEAK_SENSOR 2007
#define IDC_ULVO_HW_FILTERS 2008
#define IDC_ULVO_HW_HEATED_CELL 2009
#define IDC_ULVO_HW_USER_SPEC 2010
#define IDC_ULVO_HW_LAMP_TIMES 2011

#define IDS_ULVO_HW_ENABLED 3950
#define IDS_ULVO_HW_DISABLED 3951
#define IDS_ULVO_HW_FILTER_GRAY 3952
#define IDS_ULVO_HW_FILTER_WHITE 3953
#define IDS_ULVO_HW_FILTER_YELLOW 3954
#define IDS_ULVO_HW_DEMO_MODEL 3955
