// The audit of an edited OrvexDAD spectral method: rate, time constant and
// the recorded slice of the spectrum, each changed setting one device
// message in that order (the channel audit's sink and texts). Window thread.
#pragma once

#include "OrvexDAD_DetectorMethodChanges.h"

class COrvexDAD_PDADetectorSpecificMethod;

struct OrvexDADSpectralAuditSide {
    const COrvexDADCommonDetectorMethod& common;
    const COrvexDAD_PDADetectorSpecificMethod& specific;
};

void RecordOrvexDADSpectralChanges(const OrvexDADSpectralAuditSide& from, const OrvexDADSpectralAuditSide& to,
                                   const OrvexDADMethodChangeSink& sink);
