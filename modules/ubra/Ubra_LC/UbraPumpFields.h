// The auxiliary-pump part of an Ubra pump method as the pump subdevice and
// its protocol read and write it: the initial flow (ml/min) and the low and
// high pressure limits (MPa). The method's pressure limits of the solvent
// pump are the runtime's pump-specific part (CLCSpecificMethod) and need no
// view of their own.
//
// IUbraPumpFields is the view the module's pump method offers, so that the
// subdevice and the protocol reach these fields through the station's pool
// method without naming the method class. A method that does not offer it
// is not an Ubra method: every user reports it and answers failure. Whoever
// holds the method calls it.
#pragma once

struct UBRA_PUMP_FIELDS {
    double AuxInitFlow = 1.0;
    double AuxLowPressureLimit = 0.0;
    double AuxHighPressureLimit = 7.0;
};

class IUbraPumpFields {
public:
    virtual ~IUbraPumpFields() = default;
    virtual UBRA_PUMP_FIELDS GetUbraPumpFields() const = 0;
    virtual void SetUbraPumpFields(const UBRA_PUMP_FIELDS& fields) = 0;
};
