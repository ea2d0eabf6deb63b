// The Qor channel kinds on the framework's channel templates
// (DetectorChannel.h): the Qor classes they are typed with, and where the
// Qor method keeps the rates and the scan range. The instrument streams one
// line per sample period at the method's sample rate and every line feeds
// the channels and the spectrum alike, so both rates are that one.
#pragma once

#include "PBDetectorChannel.h"
#include "PDADetectorChannel.h"
#include "QorCommonDetectorMethod.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"

struct CQorChannelTypes {
    using Device = CQorDevice;
    using RWConfig = CQorRWConfig;
    using ROConfig = CQorROConfig;
    using Common = CQorCommonDetectorMethod;

    static double ChannelRate(const Common& common) { return common.m_nSampleRate; }
    static double SpectrumRate(const Common& common) { return common.m_nSampleRate; }
    static void ScanRange(const Common& common, long& start, long& end) {
        start = common.m_nWLStart;
        end = common.m_nWLEnd;
    }
};
