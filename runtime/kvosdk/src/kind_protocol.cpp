/*
 * Default answers for a sub-device protocol: they report success without any exchange with the
 * instrument, and a derived class such as CLCProtocol overrides what it handles.
 */
#include "KindProtocol.h"

CKindProtocolBase::CKindProtocolBase(CSubDevice* subDevice) : CSubDeviceProtocol(subDevice) {}
CKindProtocolBase::~CKindProtocolBase() = default;

bool CKindProtocolBase::RefreshIdentification(bool) { return true; }
// A missing method is refused here, before any run.
bool CKindProtocolBase::PrepareRun(bool, CBasePoolMethod* method) { return method != nullptr; }
bool CKindProtocolBase::QueryReady(bool) { return true; }
bool CKindProtocolBase::ReadMethodFromInstrument(bool, CBasePoolMethod*) { return true; }
bool CKindProtocolBase::WriteMethodToInstrument(bool, CBasePoolMethod*) { return true; }
bool CKindProtocolBase::SpareRequest1(int) { return true; }
bool CKindProtocolBase::SpareRequest2(int) { return true; }
