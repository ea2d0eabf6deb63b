// The auxiliary-pump part of an Ubra pump method as the pump subdevice and
// its protocol read and write it: the initial flow (ml/min) and the low and
// high pressure limits (MPa). The method's pressure limits of a solvent pump
// are the runtime's pump-specific part (CLCSpecificMethod) and need no view
// of their own.
//
// IUbraMethodFields is the view the method's pump-specific part offers, so
// that the subdevice and the protocol reach these fields through the
// station's pool method without naming the method class. A method whose
// pump part does not offer it is not an Ubra method: every user reports it
// and answers failure. Whoever holds the method calls it.
//
// The module's method classes bring the same view with the method; this
// header and its lookup give way to theirs when the two join.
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
