#include "UlmarDAD_Detector.h"

#include <cmath>

#include "DetectorState.h"
#include "NearestRate.h"
#include "PoolMethod.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADMethodFields.h"
#include "UlmarDAD_DetectorProtocol.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_Detector";
}  // namespace

CUlmarDAD_Detector::CUlmarDAD_Detector() = default;
CUlmarDAD_Detector::~CUlmarDAD_Detector() = default;

const GUID* CUlmarDAD_Detector::GetCLSID() const { return &ULMARDAD_CLSID_DETECTOR; }

IUlmarDADMethodFields* CUlmarDAD_Detector::GetMethodFields() const {
    auto* fields = dynamic_cast<IUlmarDADMethodFields*>(m_pMethod);
    if (!fields) KvoAssertFailed(kSource, __LINE__, L"pMethod");
    return fields;
}

void CUlmarDAD_Detector::OnRunStart() {
    if (auto* state = dynamic_cast<CDetectorState*>(GetState())) state->SetDetectorFlag(true);
    if (const IUlmarDADMethodFields* fields = GetMethodFields(); fields && fields->GetUlmarDADFields().Autozero) {
        CUlmarDAD_DetectorProtocol protocol(this);
        protocol.Autozero();
    }
    CDigitalDetectorSubDevice::OnRunStart();
}

bool CUlmarDAD_Detector::MatchRate(double* rate, unsigned* index) {
    if (!rate || !(*rate > 0.0)) {
        KvoAssertFailed(kSource, __LINE__, L"dRate>0");
        return false;
    }
    const long found = NearestRateIndex(*rate, s_dUlmarDADRates);
    *rate = s_dUlmarDADRates[found];
    if (index) *index = static_cast<unsigned>(found);
    return true;
}

void CUlmarDAD_Detector::GetNearestRate(double& rate, long& index) {
    unsigned found = 0;
    if (MatchRate(&rate, &found)) index = static_cast<long>(found);
}

void CUlmarDAD_Detector::TakeValue(double value) {
    AddData(1, &value, 1);
    if (!std::isnan(value)) m_dLastValue.store(value);
}
