// Identifiers of the texts of the Qor subdevices (subdevices.rc).
#pragma once

#define IDS_QOR_LAMP_IS_OFF 3727         // the Detector state text while the instrument is idle
