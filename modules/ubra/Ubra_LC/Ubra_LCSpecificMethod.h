// CUbra_LCSpecificMethod: the Ubra pump's part of a pump method - beside the
// runtime's pressure unit and limits (which a solvent pump runs on), the
// set-up of the pump when it serves as an auxiliary pump: the flow it idles
// at and its pressure limits. Values are kept in ml/min and MPa whatever the
// user shows them in.
//
// Owned by its CUbra_LCMethod. Plain data: whoever holds the method
// (station thread, window thread, gradient runner) reads and writes it.
#pragma once

#include "PumpGradient.h"
#include "UbraMethodFields.h"

class CUbra_LCSpecificMethod : public CLCSpecificMethod, public IUbraMethodFields {
public:
    CUbra_LCSpecificMethod();
    CUbra_LCSpecificMethod(const CUbra_LCSpecificMethod&) = default;
    CUbra_LCSpecificMethod& operator=(const CUbra_LCSpecificMethod&) = default;

    // The base part with limits 0 to 7 MPa, then the auxiliary defaults.
    void SetDefault() override;
    // The base part, then the three fields from another Ubra part (another
    // kind is reported and gives only the base part).
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Equal base parts and the three fields within 1e-6; another kind is
    // reported and unequal.
    bool operator==(const CSpecificMethod& other) const override;
    // The base part, then the three keys.
    void Save(CKeyNode* node) override;
    // The base part first (its failure fails the load); then every key is
    // read even after a missing one, and the load holds only when all were.
    bool Load(CKeyNode* node) override;

    UBRA_AUX_METHOD_FIELDS GetUbraAuxFields() const override;
    void SetUbraAuxFields(const UBRA_AUX_METHOD_FIELDS& fields) override;

    double m_dAuxInitFlow;          // ml/min
    double m_dAuxLowPressureLimit;  // MPa
    double m_dAuxHighPressureLimit; // MPa
};
