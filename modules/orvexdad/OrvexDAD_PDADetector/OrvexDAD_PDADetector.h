// COrvexDAD_PDADetector: the spectral channel of the OrvexDAD detector,
// through which the station records whole spectra. From every place the
// device's stream lets through (receive thread) it takes the slice of the
// output spectrum between its start and end wavelength; a place that the
// stream lost is a gap spectrum of the same length. Its method sets only the
// slice (method-transfer thread); it checks methods against the model's
// range (station's thread). The slice bounds are atomics: a line written
// while a new slice is stored uses either bound, never a mix beyond the scan.
#pragma once

#include <atomic>

#include "OrvexDAD_Channel.h"
#include "OrvexDAD_PDADetectorRWConfig.h"

class CStreamScan;

class COrvexDAD_PDADetector : public CPDADetectorChannel<COrvexDADChannelTypes, COrvexDAD_PDADetectorRWConfig> {
public:
    const GUID* GetCLSID() const override;
    // The runtime's set-up, then the slice at the model's whole range.
    void Init(CDevice* device) override;

    // Both ends within the model's range and end >= start: stored, true.
    // Otherwise false and unchanged.
    bool SetScanRange(long start, long end);
    long GetSlice(long& start, long& end) const;
    // The slice, step 1 nm: S_OK, or E_FAIL (reported) for a null output.
    long GetSpectrumRange(long* start, long* end, double* step);
    bool GetWavelengthRange(double& from, double& to, double& step) override;

    // One place: the output values of `scan` at the slice's wavelengths.
    // Wavelengths of the slice that the scan does not hold (before its first
    // value, past its last or past its arrays) are gaps, so that the spectrum
    // keeps the length and wavelengths the station was told.
    void WriteSpectrum(const CStreamScan& scan);
    // A lost place: a spectrum of gaps as long as the slice.
    void WriteGapSpectrum();

    // The base check first; then start and end within the model's range and
    // start below end, one message per broken rule (3804 to 3806).
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // The table rate nearest by ratio; a rate not above 0 leaves both alone.
    void GetNearestRate(double& rate, long& index) override;

protected:
    std::vector<COrvexDAD_PDADetectorRWConfig>& ChannelRecords(COrvexDADRWConfig& config) const override {
        return config.m_OrvexDAD_PDADetectorConfig;
    }

private:
    void WriteSlice(const double* values, int count);

    std::atomic<long> m_nWLStart{COrvexDADRWConfig::kMinWavelength};
    std::atomic<long> m_nWLEnd{800};
};
