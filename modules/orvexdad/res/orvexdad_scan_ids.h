// Identifiers of the OrvexDAD intensity scan dialog (scan.rc) and of the axis
// and quantity names the scan dialog and the monitors share.
#pragma once

#define IDD_ORVEXDAD_SCAN 610
#define IDC_ORVEXDAD_SCAN_GRAPH 2079

#define IDS_ORVEXDAD_WAVELENGTH 3703  // "Wavelength"
#define IDS_ORVEXDAD_ABSORBANCE 3768  // "Absorbance"
#define IDS_ORVEXDAD_INTENSITY 3769   // "Intensity"
