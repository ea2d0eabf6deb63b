/*
 * Makes default runtime objects for a module: a FIFO data buffer, and a pipe whose class follows
 * the type in its configuration. Nothing here keeps the new objects.
 */
#include "ControlModuleFactory.h"

#include "Buffers.h"
#include "DataClass.h"
#include "Pipe.h"

IControlModuleFactory::~IControlModuleFactory() = default;

CBaseFIFOBuffer* IControlModuleFactory::RuntimeFactoryOperationA(REFCLSID) { return new CFIFODataBuffer(10.0); }

CPipe* IControlModuleFactory::RuntimeFactoryOperationB(CPipeConfig* pipeConfig) {
    if (!pipeConfig) return nullptr;
    CPipe* pipe = nullptr;
    switch (pipeConfig->GetPipeType()) {
    case PIPE_TYPE_TCP:
        pipe = new CSocketPipe;
        break;
    case PIPE_TYPE_SERIAL:
        pipe = new CSerialPipe;
        break;
    case PIPE_TYPE_DEMO:
        pipe = new CDemoPipe;
        break;
    // An unlisted type answers null, as a null configuration does, so callers must test the
    // result.
    default:
        return nullptr;
    }
    pipe->SetConfig(pipeConfig);
    return pipe;
}
