/*
 * Serves the PDA channel from the device record and its stream. PollStatus finds the record and
 * the PDA state, lets Poll carry one into the other, and in demo mode then calls WriteDemoSpectra,
 * which uses the spectrum Poll has just made, so the two must keep this order. The method
 * operations apply the skip rule first and then read or set the stream's PDA range. The static
 * functions take the record, state and clock as arguments and need no protocol object.
 */
#include "Qor_PDADetectorProtocol.h"

#include <algorithm>
#include <cstdlib>

#include "CtrlApp.h"
#include "Device.h"
#include "HiResTimer.h"
#include "QorCommonDetectorMethod.h"
#include "QorDeviceRecord.h"
#include "QorPipeProtocol.h"
#include "QorROConfig.h"
#include "QorTexts.h"
#include "Qor_PDADetectorState.h"
#include "SubDevice.h"
#include "afxmt.h"
#include "kvobase.h"

CQor_PDADetectorProtocol::CQor_PDADetectorProtocol(CSubDevice* subDevice) : CPDADetectorProtocol(subDevice) {}
CQor_PDADetectorProtocol::~CQor_PDADetectorProtocol() = default;

bool CQor_PDADetectorProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsActive();
}

bool CQor_PDADetectorProtocol::IsSkipped(bool master) const {
    CSubDevice* sub = GetSubDevice();
    // On an indivisible device only the master call does the work. The method operations answer
    // true for the other calls without looking at the method; PollStatus makes the same test
    // itself.
    return !master && sub && sub->m_pDevice && sub->m_pDevice->IsIndivisible();
}

bool CQor_PDADetectorProtocol::TestFormat(int) {
    CQorFormat format(this);
    return true;
}

bool CQor_PDADetectorProtocol::Placeholder() {
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    // An empty request: the format clears whatever the last one left.
    CQorFormat format(this);
    SendAndWait(0, 500, 0);
    return false;
}

// A null result has already been asserted here, so the callers just return false.
CQorCommonDetectorMethod* CQor_PDADetectorProtocol::Common(CBasePoolMethod* method) const {
    if (!KVO_ASSERT(method != nullptr)) return nullptr;
    auto* common = dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon());
    KVO_ASSERT(common != nullptr);
    return common;
}

bool CQor_PDADetectorProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr) || !Common(method)) return false;
    // Nothing of the method is sent, but one that lacks its common or specific part fails the run
    // at this point.
    if (!KVO_ASSERT(method->GetSpecific() != nullptr)) return false;
    return IsActive();
}

bool CQor_PDADetectorProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    CQorCommonDetectorMethod* common = Common(method);
    if (!common || !IsActive()) return false;
    // In demo mode the method keeps the range it has and the read counts as done.
    if (IsDemoMode()) return true;
    auto* site = dynamic_cast<IQorDeviceSite*>(GetSubDevice()->m_pDevice);
    if (!KVO_ASSERT(site != nullptr)) return false;
    const QorStreamSettings settings = site->GetQorRecord().m_Stream.GetSettings();
    common->m_nWLStart = settings.PdaFirst;
    common->m_nWLEnd = settings.PdaLast;
    return true;
}

bool CQor_PDADetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    CQorCommonDetectorMethod* common = Common(method);
    if (!common || !KVO_ASSERT(GetSubDevice() != nullptr) || !IsActive()) return false;
    CDevice* device = GetSubDevice()->m_pDevice;
    auto* site = dynamic_cast<IQorDeviceSite*>(device);
    auto* ro = device ? dynamic_cast<CQorROConfig*>(device->GetROConfig()) : nullptr;
    if (!KVO_ASSERT(site != nullptr && ro != nullptr)) return false;
    // The connection rewrites the range on the poll thread under this lock.
    CSingleLock lock(device->GetLock(), TRUE);
    return SendRange(site->GetQorRecord(), *ro, common->m_nWLStart, common->m_nWLEnd);
}

bool CQor_PDADetectorProtocol::SendRange(CQorDeviceRecord& record, const CQorROConfig& ro, long first, long last) {
    // Both ends must lie within the limits, which are themselves allowed, and a range of one
    // wavelength is accepted. With limits of 190 and 700, 300 to 300 is set, while 180 to 400 and
    // 400 to 300 are refused before the record is touched.
    const bool inside = first >= ro.m_nWLMin && first <= ro.m_nWLMax && last >= ro.m_nWLMin && last <= ro.m_nWLMax;
    if (!inside || last < first) return false;
    record.m_Stream.SetPdaRange(static_cast<int>(first), static_cast<int>(last));
    return true;
}

// An inactive channel or a failed cast answers 1. A skipped poll answers 2 like a completed one,
// but leaves the state untouched.
long CQor_PDADetectorProtocol::PollStatus(bool master, int) {
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsActive()) return 1;
    if (!master && sub->m_pDevice && sub->m_pDevice->IsIndivisible()) return 2;
    auto* site = dynamic_cast<IQorDeviceSite*>(sub->m_pDevice);
    if (!KVO_ASSERT(site != nullptr)) return 1;
    auto* state = dynamic_cast<CQor_PDADetectorState*>(sub->GetState());
    if (!KVO_ASSERT(state != nullptr)) return 1;
    const bool demo = IsDemoMode();
    const long result = Poll(site->GetQorRecord(), *state, demo);
    if (demo) WriteDemoSpectra(site->GetQorRecord(), *sub, m_dNextDemoMs, GetHiResTimeMs());
    return result;
}

int CQor_PDADetectorProtocol::DueDemoPlaces(double& nextMs, double nowMs, int rateHz) {
    const double periodMs = 1000.0 / std::max(rateHz, 1);
    // At 10 Hz the period is 100 ms. A stopped clock polled at 1000 gives one place and moves to
    // 1100; a poll at 1350 then gives three (1100, 1200, 1300) and leaves it at 1400. Moving by
    // whole periods instead of jumping to nowMs keeps the places evenly spaced however irregular
    // the polls are.
    if (nextMs < 0.0) nextMs = nowMs;
    int due = 0;
    while (nextMs <= nowMs && due < kMaxDemoPlacesPerPoll) {
        ++due;
        nextMs += periodMs;
    }
    return due;
}

int CQor_PDADetectorProtocol::WriteDemoSpectra(CQorDeviceRecord& record, CSubDevice& pda, double& nextMs,
                                               double nowMs) {
    if (!IsMeasuringState(record.m_nState.load()) || record.m_bFix.load()) {
        // Stopping the clock drops the pause: the next measuring poll starts with one place
        // instead of making up for the time in between.
        nextMs = -1.0;
        return 0;
    }
    const int due = DueDemoPlaces(nextMs, nowMs, record.m_Stream.GetSettings().SampleRate);
    int written = 0;
    for (int i = 0; i < due; ++i) {
        if (i > 0) record.m_Stream.MakeDemoSpectrum([] { return std::rand(); });
        const std::vector<double> spectrum = record.m_Stream.GetSnapshot().Smoothed;
        // An empty range has no points: the place stays empty, as the
        // instrument sends no spectrum then.
        if (spectrum.empty()) continue;
        // Only accepted spectra are counted. The clock has already moved past a refused one, as
        // happens outside a run, so it is not offered again.
        if (pda.WriteData(static_cast<int>(spectrum.size()), spectrum.data())) ++written;
    }
    return written;
}

long CQor_PDADetectorProtocol::Poll(CQorDeviceRecord& record, CQor_PDADetectorState& state, bool demo) {
    const int deviceState = record.m_nState.load();
    state.SetReady(IsMeasuringState(deviceState) && !record.m_bFix.load());
    if (demo) {
        // The demo instrument has no error bit to report; -1 is also the error number a new state
        // starts with.
        state.SetStatus(deviceState, -1, false);
        if (IsMeasuringState(deviceState)) record.m_Stream.MakeDemoSpectrum([] { return std::rand(); });
        return 2;
    }
    state.SetStatus(deviceState, record.m_Stream.GetErrorMask().HighestSetBit(), record.m_bSeries18.load());
    return 2;
}
