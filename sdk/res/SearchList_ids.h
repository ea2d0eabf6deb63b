// Ids of the LAN search's result list (CSearchListDlg), shared by the
// modules that search the LAN for their instruments.
#pragma once

#define IDD_SEARCH_LIST 661
#define IDC_SEARCH_LIST_TABLE 2071
// The first of the six column headings (Index, Interface, Name, Serial
// number, MAC address, Note) in the module's string table, unless the
// module names another.
#define IDS_SEARCH_LIST_HEADINGS 3791
