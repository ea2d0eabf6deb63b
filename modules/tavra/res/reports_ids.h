// Ids of the reports area: the texts of the information report.
#pragma once

#define IDS_TAVRA_ACO_OPEN 3858
#define IDS_TAVRA_ACO_CLOSE 3859
