// The Ubra pump's own method fields, those an auxiliary pump runs on: the
// flow it idles at between runs (ml/min) and its pressure limits (MPa). A
// solvent pump uses the runtime's pressure limits of the pump part instead.
//
// IUbraMethodFields is the view the Ubra method's pump part offers, so that
// the pump protocol and the subdevice reach these fields through the
// station's pool method without naming the method class. A method whose
// pump part does not offer it is not an Ubra method: every user reports it
// and answers failure. Whoever holds the method calls it.
#pragma once

class CBasePoolMethod;

struct UBRA_AUX_METHOD_FIELDS {
    double AuxInitFlow = 1.0;           // ml/min
    double AuxLowPressureLimit = 0.0;   // MPa
    double AuxHighPressureLimit = 7.0;  // MPa
};

class IUbraMethodFields {
public:
    virtual ~IUbraMethodFields() = default;
    virtual UBRA_AUX_METHOD_FIELDS GetUbraAuxFields() const = 0;
    virtual void SetUbraAuxFields(const UBRA_AUX_METHOD_FIELDS& fields) = 0;
};

// The fields view of a method's pump part; null (not reported: the caller
// names what it missed) for no method, no pump part or another module's.
IUbraMethodFields* GetUbraMethodFields(CBasePoolMethod* method);
