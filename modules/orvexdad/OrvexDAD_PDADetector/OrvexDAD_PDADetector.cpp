/*
 * Keeps the wavelength slice that a spectral channel records and cuts it out of stream scans. Init
 * opens the slice to the device's range and SetScanRange moves it. The spectrum writers and the
 * range queries read it back through GetSlice, so the length announced and the length written
 * follow the same bounds. CheckMethod tests a method's bounds against the device without storing
 * them.
 */
#include "OrvexDAD_PDADetector.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "CtrlApp.h"
#include "OrvexDADClassIds.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "afxwin.h"
#include "kvobase.h"
#include "orvexdad_device.h"

const GUID* COrvexDAD_PDADetector::GetCLSID() const { return &ORVEXDAD_CLSID_PDADETECTOR; }

void COrvexDAD_PDADetector::Init(CDevice* device) {
    CPDADetectorChannel::Init(device);
    long minimum = 0, maximum = 0;
    // Without an OrvexDAD device the slice keeps the bounds given in its member initialisers.
    if (COrvexDADDevice* typed = GetTypedDevice()) {
        typed->GetWavelengthRange(minimum, maximum);
        m_nWLStart = minimum;
        m_nWLEnd = maximum;
    }
}

bool COrvexDAD_PDADetector::SetScanRange(long start, long end) {
    COrvexDADDevice* device = GetTypedDevice();
    if (!device) return false;
    long minimum = 0, maximum = 0;
    device->GetWavelengthRange(minimum, maximum);
    // Equal bounds pass and give a slice of one point, whereas CheckMethod wants start below end.
    if (start < minimum || start > maximum || end < minimum || end > maximum || end < start) return false;
    m_nWLStart = start;
    m_nWLEnd = end;
    return true;
}

long COrvexDAD_PDADetector::GetSlice(long& start, long& end) const {
    start = m_nWLStart.load();
    end = m_nWLEnd.load();
    // Both ends count: 200 to 800 nm are 601 points.
    return end - start + 1;
}

long COrvexDAD_PDADetector::GetSpectrumRange(long* start, long* end, double* step) {
    if (!start || !end || !step) {
        KvoAssertFailed(__FILE__, __LINE__, "Start && End && Step");
        return E_FAIL;
    }
    GetSlice(*start, *end);
    *step = 1.0;
    return S_OK;
}

bool COrvexDAD_PDADetector::GetWavelengthRange(double& from, double& to, double& step) {
    long start = 0, end = 0;
    if (GetSpectrumRange(&start, &end, &step) != S_OK) return false;
    from = start;
    to = end;
    return true;
}

void COrvexDAD_PDADetector::WriteSlice(const double* values, int count) { AppendSamples(count, values, true, true); }

void COrvexDAD_PDADetector::WriteSpectrum(const CStreamScan& scan) {
    long start = 0, end = 0;
    const long length = GetSlice(start, end);
    // The bounds are two separate atomics, so a read between the two stores of SetScanRange can
    // pair a new start of 400 with an old end of 300. That length of -99 must not reach the
    // vector's size.
    if (length <= 0) return;
    std::vector<double> slice(static_cast<size_t>(length), std::numeric_limits<double>::quiet_NaN());
    // Only indexes the scan holds: from its first value to its last, never
    // past its arrays.
    const long last = std::min<long>(scan.m_nCount, ORVEXDAD_SCAN_POINTS) - 1;
    for (long i = 0; i < length; ++i) {
        // Moves from slice position to scan position. With a slice from 200, a scan starting at
        // 190 gives index 10 for i = 0; one starting at 210 gives -10, and the point stays NaN.
        const long index = start + i - scan.m_nStart;
        if (index >= 0 && index <= last) slice[static_cast<size_t>(i)] = scan.m_dValue[index];
    }
    WriteSlice(slice.data(), static_cast<int>(length));
}

void COrvexDAD_PDADetector::WriteGapSpectrum() {
    long start = 0, end = 0;
    const long length = GetSlice(start, end);
    if (length <= 0) return;
    const std::vector<double> gap(static_cast<size_t>(length), std::numeric_limits<double>::quiet_NaN());
    WriteSlice(gap.data(), static_cast<int>(length));
}

long COrvexDAD_PDADetector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                        CString& methodErrors) {
    const long base = CPDADetectorChannel::CheckMethod(flags, method, data, errors, methodErrors);
    // Only a base answer of 1 goes on to the slice rules; another answer is handed back unchanged.
    if (base != 1) return base;
    auto* pool = dynamic_cast<CBasePoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return 0;
    auto* specific = dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(pool->GetSpecific());
    if (!KVO_ASSERT(specific != nullptr)) return 0;
    if (!KVO_ASSERT(pool->GetCommon() != nullptr)) return 0;
    COrvexDADDevice* device = GetTypedDevice();
    if (!KVO_ASSERT(device != nullptr)) return 0;
    long minimum = 0, maximum = 0;
    device->GetWavelengthRange(minimum, maximum);
    const int start = static_cast<int>(specific->m_nWLStart), end = static_cast<int>(specific->m_nWLEnd);
    long answer = 1;
    // Notes a broken rule without leaving, so one call can report several. On a range of 190 to
    // 800, start 900 with end 850 breaks all three.
    auto fail = [&](UINT id, auto... args) {
        AppendOrvexDADCheckMessage(methodErrors, id, args...);
        answer = 0;
    };
    if (start < minimum || start > maximum)
        fail(IDS_ORVEXDAD_CHECK_PDA_START, start, static_cast<int>(minimum), static_cast<int>(maximum));
    if (end < minimum || end > maximum)
        fail(IDS_ORVEXDAD_CHECK_PDA_END, end, static_cast<int>(minimum), static_cast<int>(maximum));
    if (start >= end) fail(IDS_ORVEXDAD_CHECK_PDA_ORDER, start, end);
    return answer;
}

void COrvexDAD_PDADetector::GetNearestRate(double& rate, long& index) { FindOrvexDADRate(rate, index); }
