// CGantu_LCSpecificMethod: what the Gantu pump keeps in its own memory for a
// method - pressure compensation, pulsation and solvent limits, panel and
// sound settings, the I/O modes, the valve map and the auxiliary pump's
// set-up - beside the runtime's pressure unit and limits. Values are kept in
// MPa and ml/min whatever the user shows them in.
//
// Owned by its CGantu_LCMethod. Plain data: whoever holds the method
// (station thread, window thread, gradient runner) reads and writes it; the
// only shared value is the module-wide default pressure unit, an atomic.
#pragma once

#include "GantuWire.h"
#include "PumpGradient.h"

class CGantu_LCSpecificMethod : public CLCSpecificMethod {
public:
    enum { AUX_CONSTANT_FLOW = 0, AUX_CONSTANT_PRESSURE = 1 };

    CGantu_LCSpecificMethod();
    CGantu_LCSpecificMethod(const CGantu_LCSpecificMethod&) = default;

    void SetDefault() override;
    // The base part, then every field from another Gantu part (another kind
    // is reported and gives only the base part).
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Doubles within 1e-6; another kind is reported and unequal.
    bool operator==(const CSpecificMethod& other) const override;
    void Save(CKeyNode* node) override;
    // Every key is read even after a missing one; true only when the base
    // loaded and every key was there.
    bool Load(CKeyNode* node) override;

    // The pump's pressure-unit code (0 MPa, 1 bar, 2 psi) that new methods
    // take, from the station's pressure unit of the user units.
    static void SetStationPressureUnit(long stationUnit);
    static long GetDefaultPressureUnit();

    long m_nCompensation;
    double m_dMaxPulsation;  // MPa
    long m_nSolventUse;
    long m_nBeepMode;
    long m_nRemoteKeyLock;
    long m_nLeakageUse;
    long m_nBrightness;
    long m_nPressUnit;
    long m_nLogLevel;
    long m_nAIn1Cfg;
    long m_nDIn1Cfg;
    long m_nDIn2Cfg;
    long m_nDOutCfg;
    double m_dSolventsLimit;  // ml
    BYTE m_byAutoGrValveClosing;
    long m_nValveIndex[GANTU_CHANNELS];
    long m_nAuxPumpMode;
    double m_dAuxInitFlow;      // ml/min
    double m_dAuxInitPressure;  // MPa
    double m_dAuxLowPLimit;     // MPa
    double m_dAuxHighPLimit;    // MPa
    double m_dAuxSolvent[GANTU_CHANNELS];  // %
};
