// Identifiers of the frame tests' dialog templates and strings (the
// composite control, the sheet and its pages, the generic page).
#pragma once

#define IDD_FRAME_PANEL 3300
#define IDD_FRAME_SHEET 3301
#define IDD_FRAME_PAGE1 3302
#define IDD_FRAME_PAGE2 3303
#define IDD_FRAME_PAGE3 3304
#define IDD_FRAME_METHOD 3305

#define IDS_FRAME_PAGE1 3311
#define IDS_FRAME_PAGE2 3312
#define IDS_FRAME_PAGE3 3313
#define IDS_FRAME_METHOD 3314

#define IDC_FRAME_VALUE 3320
#define IDC_FRAME_APPLY 3321
#define IDC_FRAME_LABEL 3322
#define IDC_FRAME_TABS 3323
#define IDC_FRAME_PAGE_EDIT 3324
#define IDC_FRAME_RATE 3325
#define IDC_FRAME_LENGTH 3326
#define IDC_FRAME_ENABLED 3327
#define IDC_FRAME_GROUP 3328
