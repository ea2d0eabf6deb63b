// The part of an Ulvo method that holds every instrument setting: sample
// rate, lamps, time constant, negative range, the digital output's
// thresholds, autozero options, display, fan, analog output, beeper,
// leakage, key lock, digital input and output modes, and the wavelength
// program (up to 100 rows of run time and wavelength). The detector's pool
// method keeps its own (the Ulvo pools do not share it). Read and written on
// the station's thread (methods), the window thread (pages) and the poll
// thread (sending the method, following the wavelength program), always
// under the pool method's lock.
//
// The class stores what it is given: ranges are the pages' and the method
// check's business, so a method from elsewhere shows the check its own
// faults.
#pragma once

#include "CommonDetectorMethod.h"
#include "TimeTable.h"
#include "WLItem.h"
#include "kvo/win/cstring.h"

using CWLTable = TTimeTable<CWLItem, 100>;

class CUlvoCommonDetectorMethod : public CCommonDetectorMethod {
public:
    enum { LAMP_KEEP = 0, LAMP_ON = 1, LAMP_OFF = 2 };
    // The version of the key set this module writes ("DB_DriverVer").
    static constexpr long kDriverVersion = 305;
    // The real settings compare within this (s, V, degrees Celsius).
    static constexpr double kTolerance = 1e-6;

    CUlvoCommonDetectorMethod();
    CUlvoCommonDetectorMethod(const CUlvoCommonDetectorMethod&) = default;
    CUlvoCommonDetectorMethod& operator=(const CUlvoCommonDetectorMethod& other) {
        CUlvoCommonDetectorMethod::operator=(static_cast<const CCommonMethod&>(other));
        return *this;
    }
    ~CUlvoCommonDetectorMethod() override;

    // Every setting's default and an empty wavelength program: a reset
    // method must not keep a program the user no longer sees.
    void SetDefault() override;
    // Another class of common part: reported, only the rate is copied.
    CCommonMethod& operator=(const CCommonMethod& other) override;
    // Integers and flags exactly, the real settings within kTolerance, the
    // programs' rows in use; another class is reported and unequal.
    bool operator==(const CCommonMethod& other) const override;
    void Save(CKeyNode* node) override;
    // The rate first (false: nothing else is read). Every key is read; a
    // missing one keeps its setting and makes the result false, as does a
    // missing or damaged "WLTTable". "DB_DriverVer" is read and ignored.
    bool Load(CKeyNode* node) override;

    // The wavelength the program prescribes at `minutes` into the run: the
    // last row in use that starts at or before it. False (output untouched)
    // for an empty program, a time before its first row or no time at all.
    bool GetWavelengthAt(double minutes, double& wavelength) const;

    // Settings in the order of their keys; SetDefault gives their defaults.
    long m_nPriLamp;            // D2 lamp at the start: LAMP_*
    long m_nSecLamp;            // W lamp at the start: LAMP_*
    double m_dTimeConst;        // s, one of s_dUlvoTimeConstants
    long m_nNegativeRange;      // 0 normal (-0.2 AU), 1 higher (-0.8 AU)
    long m_nThresholdA;         // mAU, digital output threshold A
    long m_nThresholdB;         // mAU, threshold B
    bool m_bWlChgAutozero;      // set: no autozero after a wavelength change
    long m_nLampsPreheatTime;   // s
    long m_nLampUse;            // 0 D2, 1 W, 2 both
    long m_nLampsTurnMode;      // 0 off, 1 on
    long m_nOptFilterUse;       // 0 auto, 1 none, 2 white, 3 yellow
    long m_nBrightness;         // display 0..7 (12.5 % steps)
    long m_nAbsUnits;           // 0 AU, 1 mAU, 2 mAU zero suppressed
    long m_nAbsPrecision;       // 0..3: 3 to 6 decimals
    long m_nFanMode;            // 0 off, 1 voltage, 2 speed, 3 temperature
    long m_nFanSpeed;           // RPM (mode 2)
    double m_dFanVoltage;       // V (mode 1)
    double m_dIlluminatorTemper;  // degrees Celsius (mode 3)
    long m_nARange;             // analog output 1..4 V
    long m_nARatio;             // analog output ratio index
    long m_nAOffset;            // mV
    long m_nBeepMask;           // bits: keyboard, errors, warnings, operations
    long m_nLeakMode;           // 0 off, 1 as warning, 2 as error
    long m_nKeyLock;            // 0 locked, 1 autozero allowed, 2 unlocked
    long m_nAInCfg;
    long m_nDIn1Cfg;            // 0 none, 1 autozero
    long m_nDIn2Cfg;
    long m_nDOutCfg;            // digital output mode 0..9
    bool m_bStartAutozero;      // autozero when the analysis starts
    CWLTable m_WLTable;

private:
    // Calls visit(key, mine, theirs) for every setting in key order: one
    // list drives save, load, copy and compare.
    template <class Self, class Other, class Visit>
    static void ForEachSetting(Self& self, Other& other, Visit&& visit);
};

// The choice lists of the rate (Hz) and the time constant (s), in the order
// of the pages' drop lists; the 0 ends each list.
inline constexpr double s_dUlvoRates[] = {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 0.0};
inline constexpr double s_dUlvoTimeConstants[] = {0.02, 0.05, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 0.0};

// Replace `rate` (`timeConstant`) by the nearest entry of its list (by
// ratio; of two equally near the lower) and give its place in `index`. A
// value that is not above 0 (NaN too) is reported and refused: false, both
// arguments untouched.
bool FindNearestRate(double& rate, int& index);
bool FindNearestTimeConstant(double& timeConstant, int& index);

// Whether `rate` is an entry of s_dUlvoRates (within 1e-6 Hz), and the
// entries as a list for a message ("1, 2, 5, 10, 20, 50, 100").
bool IsUlvoRate(double rate);
CString UlvoRateListText();

// "(Min. peak width at base 0.0333 min)" for the rate at `index` of
// s_dUlvoRates; empty outside the list.
CString FormatMinPeakWidth(int index);
