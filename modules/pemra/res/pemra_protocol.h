// Identifiers of the texts the Pemra device protocol uses (protocol.rc).
#pragma once

#define IDS_PEMRA_DEMO_SERIAL 3020  // the serial number of the demo collector
