/*
 * Adds two detector requests that do no work and report success whatever their argument.
 */
#include "DetectorProtocol.h"

CDetectorProtocol::CDetectorProtocol(CSubDevice* subDevice) : CSubDeviceProtocol(subDevice) {}
CDetectorProtocol::~CDetectorProtocol() = default;
bool CDetectorProtocol::DetectorRequest1(int) { return true; }
bool CDetectorProtocol::DetectorRequest2(int) { return true; }
