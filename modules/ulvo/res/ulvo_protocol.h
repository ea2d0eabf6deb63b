// Identifiers of the texts the Ulvo device protocol uses (protocol.rc).
#pragma once

#define IDS_ULVO_DEMO_SERIAL 3034  // the serial number of the demo instrument
