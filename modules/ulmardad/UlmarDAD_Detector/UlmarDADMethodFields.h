// The UlmarDAD channel method as the detector subdevice and its protocol use
// it: the device-wide settings (rate, time constant, half width, lamp at the
// start, autozero at the start, D function and its A/B threshold, from the
// master channel's method) and this channel's wavelength and last streamed
// absorbance.
//
// IUlmarDADMethodFields is the view the channel's pool method offers, so that
// the subdevice and the protocols reach these fields through the station's
// method without naming the method classes. A method that does not offer it
// is not an UlmarDAD channel method: every user reports it and answers
// failure. The pool method answers under its own lock, so the stream parser
// (receive thread: SetAbsorbance), the poll (method write), the run start
// (autozero) and the station's thread may call it at once; SetAbsorbance
// touches nothing but the absorbance, so a streamed value never undoes an
// edit of the method.
#pragma once

#include "kvo/win/types.h"

// What the lamp does when the method is sent.
enum : LONG { ULMARDAD_LAMP_KEEP = 0, ULMARDAD_LAMP_ON = 1, ULMARDAD_LAMP_OFF = 2 };

// The D channel's functions of A and B, in the instrument's numbering.
enum : LONG {
    ULMARDAD_DFUNC_D = 0,
    ULMARDAD_DFUNC_A_PLUS_B,
    ULMARDAD_DFUNC_A_MINUS_B,
    ULMARDAD_DFUNC_HALF_SUM,
    ULMARDAD_DFUNC_HALF_DIFFERENCE,
    ULMARDAD_DFUNC_MAX,
    ULMARDAD_DFUNC_A_OVER_B,
    ULMARDAD_DFUNC_MINUS_A,
    ULMARDAD_DFUNC_ABS_A,
};

struct ULMARDAD_METHOD_FIELDS {
    double Rate = 10.0;      // Hz, one of the rate table's
    LONG TimeConstant = 2;   // index into the time-constant texts ("1 s")
    LONG HalfWidth = 4;      // 0..15
    LONG LampState = ULMARDAD_LAMP_KEEP;
    bool Autozero = false;   // autozero when the run starts
    LONG DFunction = ULMARDAD_DFUNC_D;
    double DThreshold = 1.0;  // mAU, used with A/B
    double Wavelength = 254.0;  // nm, this channel's
    double Absorbance = 0.0;    // mAU, this channel's last streamed value
};

class IUlmarDADMethodFields {
public:
    virtual ~IUlmarDADMethodFields() = default;
    virtual ULMARDAD_METHOD_FIELDS GetUlmarDADFields() const = 0;
    // Every field, the absorbance included.
    virtual void SetUlmarDADFields(const ULMARDAD_METHOD_FIELDS& fields) = 0;
    virtual void SetAbsorbance(double absorbance) = 0;
};
