/*
 * Checks a channel method against the limits the instrument's read-only configuration gives.
 * UlmarDADCheckDetectorMethodOf finds the method's two parts and the limits under the method's
 * lock, then hands them to UlmarDADCheckDetectorMethod, which applies the rules. Missing pieces
 * are reported to the maintainer and fail the check; broken rules become messages for the user.
 */
#include "UlmarDAD_DetectorMethodCheck.h"

#include "UlmarDAD_DetectorMethodValues.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvobase.h"
#include "ulmardad_method_ids.h"

namespace {
constexpr LPCTSTR kUlmarDADCheckSource = L"UlmarDAD_Detector\\UlmarDAD_DetectorMethodCheck";

// Written so that a value that is no number (NaN) is outside as well.
bool UlmarDADWithin(double value, double lower, double upper) { return value >= lower && value <= upper; }
}  // namespace

void UlmarDADCheckDetectorMethod(const CUlmarDADCommonDetectorMethod& common,
                                 const CUlmarDAD_DetectorSpecificMethod& specific, const UlmarDADMethodLimits& limits,
                                 CMethodCheck& check) {
    // Both bounds are allowed: with a range of 200 to 400 nm, 400 passes and 400.1 fails.
    if (!UlmarDADWithin(specific.m_dWavelength, limits.shortestWavelength, limits.longestWavelength))
        check.Fail(IDS_ULMARDAD_CHECK_WAVELENGTH, specific.m_dWavelength, limits.shortestWavelength,
                   limits.longestWavelength);
    if (!UlmarDADWithin(common.m_dDThreshold, kUlmarDADMinDThreshold, kUlmarDADMaxDThreshold))
        check.Fail(IDS_ULMARDAD_CHECK_THRESHOLD, common.m_dDThreshold, kUlmarDADMinDThreshold, kUlmarDADMaxDThreshold);
    const int offered = UlmarDADTimeConstantsOffered(limits.allTimeConstants);
    // The setting is an index, so the last one allowed is offered - 1. With four offered, index 3
    // (2 s) passes, while index 4 fails and the message names 4 s and the limit 2 s.
    if (common.m_nTimeConstant < 0 || common.m_nTimeConstant >= offered)
        check.Fail(IDS_ULMARDAD_CHECK_TIME_CONSTANT, UlmarDADTimeConstantText(common.m_nTimeConstant),
                   UlmarDADTimeConstantText(offered - 1));
}

long UlmarDADCheckDetectorMethodOf(const CMethod* method, const CROConfig* roConfig, CString& errors) {
    auto* pool = dynamic_cast<const CUlmarDAD_DetectorPoolMethod*>(method);
    if (!pool) {
        KvoAssertFailed(kUlmarDADCheckSource, __LINE__, L"pMethod");
        return 0;
    }
    // Held until the return, because the rules read both parts through pointers into the method.
    CSingleLock lock(&pool->m_Lock, TRUE);
    auto* common = dynamic_cast<const CUlmarDADCommonDetectorMethod*>(pool->GetCommon());
    if (!common) {
        KvoAssertFailed(kUlmarDADCheckSource, __LINE__, L"pCommon");
        return 0;
    }
    auto* specific = dynamic_cast<const CUlmarDAD_DetectorSpecificMethod*>(pool->GetSpecific());
    if (!specific) {
        KvoAssertFailed(kUlmarDADCheckSource, __LINE__, L"pSpecific");
        return 0;
    }
    UlmarDADMethodLimits limits;
    if (!GetUlmarDADMethodLimits(roConfig, limits)) {
        KvoAssertFailed(kUlmarDADCheckSource, __LINE__, L"pRO");
        return 0;
    }
    // Created only once every piece is there, so the earlier exits leave errors untouched.
    CMethodCheck check(errors);
    UlmarDADCheckDetectorMethod(*common, *specific, limits, check);
    return check.GetResult();
}
