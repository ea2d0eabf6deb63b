// The thermostat method as the protocol sends and reads it: the set
// temperature and tolerance (degrees Celsius), the heating at method start
// (0 keep, 1 on, 2 off), the panel settings and the input/output modes. The
// display unit is the method's alone and never travels.
//
// IHeliqMethodFields is the view the Heliq method offers so that the
// protocol and the subdevice reach these fields through the station's pool
// method without naming the method class. A method that does not offer it is
// not a Heliq method: every user reports it and answers failure. Whoever
// holds the method calls it.
#pragma once

#include "HeliqWire.h"

// Heat at method start.
enum : LONG { HELIQ_HEAT_KEEP = 0, HELIQ_HEAT_ON = 1, HELIQ_HEAT_OFF = 2 };

struct HELIQ_METHOD_FIELDS {
    double Temperature = 30.0;
    double TempTolerance = 1.0;
    LONG Heat = HELIQ_HEAT_ON;
    HELIQ_PANEL Panel{3, 15, 1, 0, 1};
    HELIQ_IO_CONFIG Io = HELIQ_FIXED_IO_CONFIG;
};

class IHeliqMethodFields {
public:
    virtual ~IHeliqMethodFields() = default;
    virtual HELIQ_METHOD_FIELDS GetHeliqFields() const = 0;
    virtual void SetHeliqFields(const HELIQ_METHOD_FIELDS& fields) = 0;
};
