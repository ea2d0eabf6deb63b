// Identifiers of the texts of the Ulvo information report (reports.rc).
#pragma once

#define IDS_ULVO_ACO_OPEN 3824    // the digital output's contact, bit 0 clear
#define IDS_ULVO_ACO_CLOSE 3825   // bit 0 set
