/*
 * Hands the sub-device to the detector protocol base and adds nothing.
 */
#include "PDADetectorProtocol.h"

CPDADetectorProtocol::CPDADetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
CPDADetectorProtocol::~CPDADetectorProtocol() = default;
