// Identifiers of the Qor PDA monitor (res/pda_monitor.rc): its dialog, the
// summary line and the graph, and the texts it shows.
#pragma once

#define IDD_QOR_PDA_MONITOR 1102
#define IDC_QOR_PDA_STATUS_BUTTON 214   // the monitor template's status button
#define IDC_QOR_PDA_SUMMARY 2218
#define IDC_QOR_PDA_GRAPH 2219

#define IDS_QOR_PDA_WAVELENGTH_AXIS 3723
#define IDS_QOR_PDA_ABSORBANCE_AXIS 3724
#define IDS_QOR_PDA_AUTOZERO 3725
#define IDS_QOR_PDA_LAMP_NOT_READY 3726
#define IDS_QOR_PDA_SUMMARY 3759        // first and last wavelength, smallest and largest value
// Also shown: "Lamp is OFF" (3727, res/subdevices.rc) and "Service" (3740, res/texts.rc).
