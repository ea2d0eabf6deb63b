// Ids of the setup dialog: its template, controls and texts. The error
// serial text (2536) and the demo serial (3020) come from qor_device.h and
// qor_texts.h.
#pragma once

#include "SearchList_ids.h"

#define IDD_QOR_RW_CONFIG 2605

#define IDC_QOR_RW_INTERFACE 2176
#define IDC_QOR_RW_COM_LABEL 2177
#define IDC_QOR_RW_COM_PORT 2178
#define IDC_QOR_RW_IP_LABEL 2179
#define IDC_QOR_RW_IP_ADDRESS 2180
#define IDC_QOR_RW_PORT_LABEL 2181
#define IDC_QOR_RW_PORT 2182
#define IDC_QOR_RW_TEST_RESULT 2183
#define IDC_QOR_RW_AUTODETECT 2184
#define IDC_QOR_RW_TEST 2185
#define IDC_QOR_RW_CHANNELS 2186
#define IDC_QOR_RW_CHANNELS_SPIN 2187
#define IDC_QOR_RW_ENABLE_PDA 2188
#define IDC_QOR_RW_ENABLE_MON_PDA 2189
#define IDC_QOR_RW_STOP_LAMPS 2190
#define IDC_QOR_RW_AVAIL_CHANNELS 2191
#define IDC_QOR_RW_USE_DID 2192
#define IDC_QOR_RW_CHANNEL_NAME 1500  // 1500..1503: channels A to D
#define IDC_QOR_RW_PDA_NAME 1510
#define IDC_QOR_RW_HELP 57670

#define IDS_QOR_SEARCHING 3744
#define IDS_QOR_DEVICE_NOT_FOUND 3745
#define IDS_QOR_SEARCH_RESULT 3746
#define IDS_QOR_NO_DEVICE_FOUND 3747
#define IDS_QOR_INTERFACE_SERIAL 4430
#define IDS_QOR_INTERFACE_LAN 4431
#define IDS_QOR_BAD_IP_ADDRESS 4432
#define IDS_QOR_SEARCH_HEADINGS 4433  // 4433..4438: the search list's columns
// 4439..4441: its notes (the search's usual 3797 is an input text here)
#define IDS_QOR_SEARCH_NOTES 4439
