// Identifiers of the OrvexDAD configuration texts (config.rc): the model
// names the configurations, the hardware dialog and the setup dialog show,
// and the units of the absorbance channels. The module's own ids of this
// area take 4600..4619.
#pragma once

#define IDS_ORVEXDAD_UNIT_BASE 2540     // the channels' units (IDS_DETECTOR_UNIT_BASE)
#define IDS_ORVEXDAD_UNIT_AXIS 2541     // (IDS_DETECTOR_UNIT_AXIS)
#define IDS_ORVEXDAD_MODEL_FIRST 4600   // + model number 0..1
#define IDS_ORVEXDAD_DEMO_TYPE 4602     // the hardware dialog's type line in demo mode
