/*
 * Entry points through which detector data reaches AppendData. Both kinds turn away a null block
 * or a count below one; the digital kind lets the caller choose the last argument, while the PDA
 * kind passes true.
 */
#include "DetectorSubDevices.h"

CBaseDetectorSubDevice::CBaseDetectorSubDevice() = default;
CBaseDetectorSubDevice::~CBaseDetectorSubDevice() = default;

CDigitalDetectorSubDevice::CDigitalDetectorSubDevice() = default;
CDigitalDetectorSubDevice::~CDigitalDetectorSubDevice() = default;

bool CDigitalDetectorSubDevice::AddData(int count, const double* values, int flag) {
    if (count <= 0 || !values) return false;
    return AppendData(count, values, flag != 0);
}

CPDADetectorSubDevice::CPDADetectorSubDevice() = default;
CPDADetectorSubDevice::~CPDADetectorSubDevice() = default;

void CPDADetectorSubDevice::GetType(CString& text) {
    if (!text.LoadString(134)) text = L"PDA Detector";
}

bool CPDADetectorSubDevice::WriteData(int count, const double* scan) {
    if (count <= 0 || !scan) return false;
    return AppendData(count, scan, true);
}

// The outputs are zeroed although the call fails, so a caller that ignores the result reads no
// leftover values.
bool CPDADetectorSubDevice::GetSpectrumRange(double& from, double& to, double& step) {
    from = to = step = 0.0;
    return false;
}

bool CPDADetectorSubDevice::GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    unit = L"nm";
    axisName = L"Wavelength";
    scalable = false;
    coefToBase = 1.0;
    return true;
}
