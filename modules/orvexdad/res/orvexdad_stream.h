// Identifiers of the texts of the OrvexDAD spectrum stream (stream.rc): the
// losses told to the station. Each id is also the code of its event.
#pragma once

#define IDS_ORVEXDAD_LINE_DROPPED 3960  // a damaged stream line; its place is a gap
#define IDS_ORVEXDAD_LINE_SKIPPED 3961  // a damaged stream line between two places
#define IDS_ORVEXDAD_LINE_JUNK 3962     // junk next to a stream line; no place
#define IDS_ORVEXDAD_LINE_REFUSED 3963  // the instrument's error line in place of a line; its place is a gap
#define IDS_ORVEXDAD_LINE_REFUSED_SKIPPED 3964  // an error line between two places
#define IDS_ORVEXDAD_WINDOW_LOST 3965   // a spectral setting the instrument did not take
#define IDS_ORVEXDAD_WINDOW_REFUSED 3966  // a spectral setting the instrument refused
