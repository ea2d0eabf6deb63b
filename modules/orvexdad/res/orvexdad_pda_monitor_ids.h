// Identifiers of the OrvexDAD spectral monitor (pda_monitor.rc): dialog 1101,
// its range text and graph, and the graph's "not ready" label.
#pragma once

#define IDD_ORVEXDAD_PDA_MONITOR 1101
#define IDC_ORVEXDAD_PDA_RANGE 2090
#define IDC_ORVEXDAD_PDA_GRAPH 2091

#define IDS_ORVEXDAD_PDA_NOT_READY 3765  // "Lamp Is Not Ready"
