// The point-buffer detector kinds: a channel value per WriteData, or one
// spectrum per WriteData, into the buffer the factory made for the kind.
#include <cfloat>
#include <cmath>
#include <limits>

#include "Buffers.h"
#include "CtrlApp.h"
#include "SubDevice.h"
#include "kvobase.h"

namespace {
bool setUnit(CString& unit, CString& axisName, bool& scalable, double& coefToBase, LPCTSTR u, LPCTSTR axis,
             bool canScale) {
    unit = u;
    axisName = axis;
    scalable = canScale;
    coefToBase = 1.0;
    return true;
}
}  // namespace

// ---- CPBDetectorSubDevice -------------------------------------------------------------------------

CPBDetectorSubDevice::CPBDetectorSubDevice() = default;
CPBDetectorSubDevice::~CPBDetectorSubDevice() = default;

bool CPBDetectorSubDevice::Start(long code) {
    const bool result = CSubDevice::Start(code);
    switch (code) {
    case CONTROL_RUN_START:
        OnPBStart();
        break;
    case CONTROL_RUN_END:
    case CONTROL_RUN_STOP:
    case CONTROL_RUN_ABORT:
    case CONTROL_RUN_CANCEL:
        OnPBStop();
        break;
    default:
        break;
    }
    return result;
}

void CPBDetectorSubDevice::MarkRunBoundary(long code) {
    switch (code) {
    case CONTROL_RUN_START:
        WriteStartMarker();
        break;
    case CONTROL_RUN_END:
    case CONTROL_RUN_STOP:
    case CONTROL_RUN_ABORT:
    case CONTROL_RUN_CANCEL:
        WriteStopMarker();
        break;
    default:
        break;
    }
}

bool CPBDetectorSubDevice::ApplyMethod() { return true; }

// Range and rate live in the module's method parts; the module's detector
// answers them.
bool CPBDetectorSubDevice::GetRange(double&) { return false; }
bool CPBDetectorSubDevice::SetRange(double) { return false; }
bool CPBDetectorSubDevice::GetRate(double&) { return false; }
// The rate is set through the method only.
bool CPBDetectorSubDevice::SetRate(double) { return false; }

bool CPBDetectorSubDevice::GetBipolar(short& value) {
    value = 1;
    return true;
}

bool CPBDetectorSubDevice::SetBipolar(short) {
    KVO_ASSERT(false);
    return false;
}

long CPBDetectorSubDevice::GetDetectorType() { return 1; }

bool CPBDetectorSubDevice::ReservedDetectorSlot() { return false; }

bool CPBDetectorSubDevice::GetData(double* data, long& count) {
    // The station is reading: the next write tells it again. Cleared before
    // the read, so that a value written meanwhile is either read now or
    // announced by an event of its own.
    m_bDataNoticePending.store(false);
    if (!KVO_ASSERT(count != 0)) return false;
    if (!IsActive()) {
        count = 0;
        return true;
    }
    CBaseFIFOBuffer* buffer = GetDataBuffer();
    if (!KVO_ASSERT(buffer != nullptr)) return false;
    const int mode = IsDemo() ? CBaseFIFOBuffer::READ_DEMO : CBaseFIFOBuffer::READ_NORMAL;
    PrepareBufferRead(buffer, mode);
    return ReadBufferBlock(buffer, count, data, mode);
}

bool CPBDetectorSubDevice::GetBaseUnitX(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    return setUnit(unit, axisName, scalable, coefToBase, L"min", L"Time", false);
}

bool CPBDetectorSubDevice::GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    return setUnit(unit, axisName, scalable, coefToBase, L"V", L"Voltage", true);
}

void CPBDetectorSubDevice::GetNearestRate(double&, long& index) { index = -1; }
void CPBDetectorSubDevice::GetNearestRange(double&, long& index) { index = -1; }

void CPBDetectorSubDevice::OnPBStart() { WriteStartMarker(); }
void CPBDetectorSubDevice::OnPBStop() { WriteStopMarker(); }

// The marks are NaN points: the station's chromatogram shows a gap there,
// and no measured value can be taken for one.
void CPBDetectorSubDevice::WriteStartMarker() {
    if (m_bStartMarker.exchange(true)) return;
    if (CBaseFIFOBuffer* buffer = GetDataBuffer()) {
        const double mark = std::numeric_limits<double>::quiet_NaN();
        buffer->AddData(1, &mark, true);
    }
}

void CPBDetectorSubDevice::WriteStopMarker() {
    if (!m_bStartMarker.exchange(false)) return;
    if (CBaseFIFOBuffer* buffer = GetDataBuffer()) {
        const double mark = std::numeric_limits<double>::quiet_NaN();
        buffer->AddData(1, &mark, false);
    }
}

bool CPBDetectorSubDevice::AppendData(int count, const double* values, bool newArray) {
    if (count <= 0 || !values || !IsActive()) return false;
    CBaseFIFOBuffer* buffer = GetDataBuffer();
    if (!KVO_ASSERT(buffer != nullptr)) return false;
    if (!buffer->AddData(count, values, newArray)) return false;
    // One data event until the station reads: a fast channel does not call
    // the station once per value while it is busy reading.
    if (!m_bDataNoticePending.exchange(true)) FireData(count);
    return true;
}

bool CPBDetectorSubDevice::WriteData(int count, const double* values) { return AppendData(count, values, false); }

bool CPBDetectorSubDevice::TestKeptTime(double time) const {
    const double kept = m_dKeptTime.load();
    return !(kept > 0.0) || !(kept > time);
}

// ---- CPBPDADetectorSubDevice -------------------------------------------------------------------------

CPBPDADetectorSubDevice::CPBPDADetectorSubDevice() = default;
CPBPDADetectorSubDevice::~CPBPDADetectorSubDevice() = default;

void CPBPDADetectorSubDevice::GetType(CString& text) { text = L"PDA Detector"; }
void CPBPDADetectorSubDevice::GetShortType(CString& text) { text = L"PDA"; }

// Each spectrum starts a new array; the array buffers queue the previous
// one then.
bool CPBPDADetectorSubDevice::WriteData(int count, const double* scan) { return AppendData(count, scan, true); }

bool CPBPDADetectorSubDevice::CheckAutostop(double time) { return TestKeptTime(time); }

bool CPBPDADetectorSubDevice::GetWavelengthRange(double& from, double& to, double& step) {
    from = 190.0;
    to = 450.0;
    step = 1.0;
    return true;
}

bool CPBPDADetectorSubDevice::GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    return setUnit(unit, axisName, scalable, coefToBase, L"nm", L"Wavelength", false);
}
