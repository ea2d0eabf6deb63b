// Identifiers of the Pemra configurations' texts and the hardware
// configuration dialog (config.rc). The module's own texts take 3990-3999,
// a range no other Pemra text uses.
#pragma once

#define IDD_PEMRA_RO_CONFIG 2602

#define IDC_PEMRA_HW_MODEL 2000
#define IDC_PEMRA_HW_CONNECTION 2002
#define IDC_PEMRA_HW_FIRMWARE 2003
#define IDC_PEMRA_HW_SERIAL 2004
#define IDC_PEMRA_HW_TUBES 2005
#define IDC_PEMRA_HW_VOLUME 2006
#define IDC_PEMRA_HW_USER_SPEC 2010
#define IDC_PEMRA_HW_RACK_A 2011
#define IDC_PEMRA_HW_RACK_B 2012

#define IDS_PEMRA_DIGITAL_INPUT 2528   // "Digital Input %d", numbered from 1
#define IDS_PEMRA_DIGITAL_OUTPUT 2529  // "Digital Output %d"
#define IDS_PEMRA_HW_DEMO_MODEL 3990   // the model line in demo mode
