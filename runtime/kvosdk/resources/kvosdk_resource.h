// Resource ids of the SDK runtime's own resources. Modules load these by
// number through the resource chain (module -> SDK runtime -> base runtime);
// the numbers are fixed by the module code that asks for them.
#pragma once

// ---- property control dialog and its items ----------------------------------
#define IDD_SDK_PROPERTY 105
#define IDC_SDK_STATUS 210           // status display (role 4)
#define IDC_SDK_LOAD_METHOD 211      // role 1
#define IDC_SDK_SEND_METHOD 212      // role 2
#define IDC_SDK_METHOD_TEXT 213      // role 5
#define IDC_SDK_HW_CONFIG 214        // role 3
#define IDC_SDK_DETECTOR_NAME 300
#define IDC_SDK_SUBJECT 1000         // role 7
#define IDC_SDK_CAPTION 1001         // role 6
#define IDC_SDK_SPARE 1002           // role 8
#define IDC_SDK_TABS 2060

// ---- subjects of the property controls ----------------------------------------
#define IDS_SDK_SUBJECT_DETECTOR 131
#define IDS_SDK_SUBJECT_INSTRUMENT 132
#define IDS_SDK_SUBJECT_PDA 134
#define IDS_SDK_SUBJECT_THERMOSTAT 135
#define IDS_SDK_SUBJECT_FRC 139

// ---- state texts ------------------------------------------------------------------
#define IDS_SDK_STATE_READY 215
#define IDS_SDK_STATE_METHOD_SENT 216
#define IDS_SDK_STATE_BUSY 218
#define IDS_SDK_STATE_ERROR 220
#define IDS_SDK_STATE_NO_STATE 222
#define IDS_SDK_STATE_IDLE 234
#define IDS_SDK_STATE_COLLECTING 8212

// ---- subdevice descriptions -------------------------------------------------------
#define IDS_SDK_DESC_PUMP 224
#define IDS_SDK_DESC_DETECTOR 226
#define IDS_SDK_DESC_PDA 227
#define IDS_SDK_DESC_THERMOSTAT 228
#define IDS_SDK_DESC_FRC 232

// ---- property control captions ------------------------------------------------------
#define IDS_SDK_DETECTOR_NAME 2000
#define IDS_SDK_CAPTION_FORMAT 2225
#define IDS_SDK_LOAD_METHOD 8149
#define IDS_SDK_SEND_METHOD 8150
#define IDS_SDK_HW_CONFIG 8151
#define IDS_SDK_CAPTION_DETECTOR 8347
#define IDS_SDK_CAPTION_PDA 8348
#define IDS_SDK_CAPTION_THERMOSTAT 8349
#define IDS_SDK_CAPTION_FRC 8353
#define IDS_SDK_CAPTION_INSTRUMENT 8354
#define IDS_SDK_SUBJECT_METHOD 8388

// ---- dialogs ------------------------------------------------------------------------
// The about box of every module (CAboutDlg) and its items.
#define IDD_SDK_ABOUT 106
#define IDC_SDK_ABOUT_PICTURE 2100
#define IDC_SDK_ABOUT_MODEL 2101
#define IDC_SDK_ABOUT_DRIVER 2102
#define IDC_SDK_ABOUT_BUILD 2103
#define IDC_SDK_ABOUT_EXTRA 2104
#define IDC_SDK_ABOUT_LINK 2105
#define IDC_SDK_ABOUT_NOTICE 2106
#define IDS_SDK_ABOUT_CAPTION 8390
#define IDS_SDK_BUILD 8391
// Help texts of the property control's items (KvoPropertyHelp).
#define IDS_SDK_HELP_LOAD_METHOD 8392
#define IDS_SDK_HELP_HW_CONFIG 8393
#define IDS_SDK_HELP_SEND_METHOD 8394
#define IDS_SDK_HELP_STATUS 8395
#define IDS_SDK_HELP_METHOD_TEXT 8396
// Status display texts for runtime messages without a string of their own.
#define IDS_SDK_STATUS_MESSAGE 8397
#define IDS_SDK_CLOSE 8148

// ---- fraction result table ------------------------------------------------------------
#define IDS_SDK_FRACTIONS 8194
#define IDS_SDK_COLUMN_NUMBER 8215
#define IDS_SDK_COLUMN_START 8216
#define IDS_SDK_COLUMN_STOP 8217
#define IDS_SDK_COLUMN_FRACTION 8218

// ---- pipe failures (CPipe::ReportError) ------------------------------------------------
#define IDS_SDK_PIPE_OPEN_FAILED 0x2040
#define IDS_SDK_PIPE_WRITE_FAILED 0x2041
#define IDS_SDK_PIPE_READ_FAILED 0x2043
#define IDS_SDK_PIPE_WRONG_CONFIG 0x2094
// The USB HID pipe's failures (the numbers are its error codes).
#define IDS_SDK_USBHID_NO_DEVICE 1000
#define IDS_SDK_USBHID_WRITE 1002
#define IDS_SDK_USBHID_LOST 1003
#define IDS_SDK_USBHID_CAPS 1004

