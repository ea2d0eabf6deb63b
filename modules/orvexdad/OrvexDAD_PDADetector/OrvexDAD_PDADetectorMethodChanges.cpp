/*
 * Turns the differences between two spectral methods into audit messages. The shared rate recorder
 * runs first, then the slice's start and end are compared one by one, and an unchanged bound
 * writes nothing.
 */
#include "OrvexDAD_PDADetectorMethodChanges.h"

#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "orvexdad_audit_ids.h"

void RecordOrvexDADSpectralChanges(const OrvexDADSpectralAuditSide& from, const OrvexDADSpectralAuditSide& to,
                                   const OrvexDADMethodChangeSink& sink) {
    RecordOrvexDADRateChanges(from.common, to.common, sink);
    if (from.specific.m_nWLStart != to.specific.m_nWLStart)
        WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_SCAN_START, int(from.specific.m_nWLStart),
                            int(to.specific.m_nWLStart), L"nm");
    if (from.specific.m_nWLEnd != to.specific.m_nWLEnd)
        WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_SCAN_END, int(from.specific.m_nWLEnd), int(to.specific.m_nWLEnd),
                            L"nm");
}
