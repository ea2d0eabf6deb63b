// The UlmarDAD channel method as the protocols send and read it: the common
// part the instrument runs once for all channels (rate, time constant, half
// width, lamp at method start, autozero at run start, D function and its
// A/B threshold) and the channel's own part (wavelength, last absorbance).
//
// IUlmarDADMethodFields is the view the channel's pool method offers so that
// the protocols and the channel reach these fields without naming the method
// classes. A method that does not offer it is not an UlmarDAD method: every
// user reports it and answers failure. Whoever holds the method calls it.
#pragma once

#include "kvo/win/types.h"

// Lamp at method start.
enum : LONG { ULMARDAD_LAMP_KEEP = 0, ULMARDAD_LAMP_ON = 1, ULMARDAD_LAMP_OFF = 2 };

struct ULMARDAD_COMMON_FIELDS {
    double Rate = 10.0;  // Hz: 20, 10, 5, 2 or 1
    LONG TimeConstant = 2;
    LONG HalfWidth = 4;
    LONG LampState = ULMARDAD_LAMP_KEEP;
    BOOL Autozero = FALSE;
    LONG DFunction = 0;
    double DThreshold = 1.0;  // mAU
};

struct ULMARDAD_CHANNEL_FIELDS {
    double Wavelength = 254.0;  // nm
    double Absorbance = 0.0;    // mAU, the channel's last streamed value
};

class IUlmarDADMethodFields {
public:
    virtual ~IUlmarDADMethodFields() = default;
    virtual ULMARDAD_COMMON_FIELDS GetUlmarDADCommon() const = 0;
    virtual void SetUlmarDADCommon(const ULMARDAD_COMMON_FIELDS& fields) = 0;
    virtual ULMARDAD_CHANNEL_FIELDS GetUlmarDADChannel() const = 0;
    virtual void SetUlmarDADChannel(const ULMARDAD_CHANNEL_FIELDS& fields) = 0;
};
