// IControlModuleFactory: the one place where a module's concrete classes
// come into being. The runtime and the module ask the factory of the
// current application (GetCtrlApp()->GetFactory()) and never name a module
// class. Every product is new, owned by the caller and destroyed through its
// virtual destructor. The framework's CControlModuleFactory implements the
// module's part; the two runtime operations have the runtime's defaults.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/guid.h"
#include "kvo/win/types.h"

class CDevice;
class CSubDevice;
class CDeviceProtocol;
class ISubDeviceProtocol;
class IPipeProtocol;
class CPipe;
class CPipeProxy;
class CPipeConfig;
class CROConfig;
class CRWConfig;
class CBasePoolMethod;
class IState;
class CBaseFIFOBuffer;
class CSDKPrint;
class CROConfigDlg;
class CRWConfigDlg;
class CDialog;
class CWnd;
class CKeyNode;

class KVO_API IControlModuleFactory {
public:
    virtual ~IControlModuleFactory();
    // A new device, initialised with its number (CDevice::Init).
    virtual CDevice* CreateDevice(long devNo) = 0;
    // A new subdevice of the kind, initialised with the device; null for a
    // kind the module does not have.
    virtual CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) = 0;
    // Runtime defaults: the plain point buffer (CFIFODataBuffer, 10 s) for
    // any kind, and the pipe that suits a pipe configuration's kind (null
    // for a kind the runtime has no pipe for).
    virtual CBaseFIFOBuffer* RuntimeFactoryOperationA(REFCLSID kind);
    virtual CPipe* RuntimeFactoryOperationB(CPipeConfig* pipeConfig);
    virtual CDeviceProtocol* CreateProtocol(CDevice* device) = 0;
    virtual ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) = 0;
    virtual CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) = 0;
    // The pipe for a pipe configuration of the device's user configuration.
    virtual CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) = 0;
    // The runtime's communication object for a pipe (its proxy).
    virtual CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) = 0;
    virtual IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) = 0;
    // Defaults, then loaded from the node when one is given; null when the
    // node cannot be loaded.
    virtual CROConfig* CreateROConfig(CKeyNode* node) = 0;
    virtual CRWConfig* CreateRWConfig(CKeyNode* node) = 0;
    virtual CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) = 0;
    virtual IState* CreateState(REFCLSID kind) = 0;
    virtual CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) = 0;
    virtual CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) = 0;
    virtual CDialog* CreateAboutDlg(CWnd* parent) = 0;
    // The kind's data buffer; null for a kind without data.
    virtual CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) = 0;
    virtual CString GetName() = 0;
};
