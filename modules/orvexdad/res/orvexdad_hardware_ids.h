// Identifiers of the OrvexDAD "Hardware Configuration" dialog (hardware.rc).
// The template and control numbers are the station's.
#pragma once

#define IDD_ORVEXDAD_RO_CONFIG 2602
#define IDC_ORVEXDAD_RO_TYPE 2000        // "Type of Machine :"
#define IDC_ORVEXDAD_RO_CONNECTION 2002  // "Connection :"
#define IDC_ORVEXDAD_RO_FIRMWARE 2003    // "Firmware Version :"
#define IDC_ORVEXDAD_RO_SERIAL 2004      // "Serial Number :"
#define IDC_ORVEXDAD_RO_LAMP_TIME 2005   // "Lamp Time :"
