// The Tavra channel kinds on the framework's channel templates
// (DetectorChannel.h): the Tavra classes they are typed with, and where the
// Tavra method keeps the rates and the scan range (its configuration and
// spectrum parameter blocks).
#pragma once

#include "PBDetectorChannel.h"
#include "PDADetectorChannel.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"

struct CTavraChannelTypes {
    using Device = CTavraDevice;
    using RWConfig = CTavraRWConfig;
    using ROConfig = CTavraROConfig;
    using Common = CTavraCommonDetectorMethod;

    static double ChannelRate(const Common& common) { return common.m_ConfigPars.wChannelRate; }
    static double SpectrumRate(const Common& common) { return common.m_ConfigPars.wSpectrumRate; }
    static void ScanRange(const Common& common, long& start, long& end) {
        start = common.m_SpectrumPars.wStartWL;
        end = common.m_SpectrumPars.wStopWL;
    }
};

template <class Record>
using CTavraPBDetector = CPBDetectorChannel<CTavraChannelTypes, Record>;
template <class Record>
using CTavraPDAChannel = CPDADetectorChannel<CTavraChannelTypes, Record>;
