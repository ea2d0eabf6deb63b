// The Nerio module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "NerioApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMNerio_FRC.h"
#include "COMNerio_FRCMonitor.h"
#include "COMNerio_FRCProperty.h"
#include "COMNerio_MarkTableExtension.h"
#include "COMNerio_MarkTableExtensionPrint.h"
#include "COMNerio_MarkTableExtensionProperty.h"
#include "KvoYuvNerio_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsNerio_FRC, COMNerio_FRC)
    OBJECT_ENTRY(CLSID_CclsNerio_FRCMonitor, COMNerio_FRCMonitor)
    OBJECT_ENTRY(CLSID_CclsNerio_FRCProperty, COMNerio_FRCProperty)
    OBJECT_ENTRY(CLSID_CclsNerio_MarkTableExtension, COMNerio_MarkTableExtension)
    OBJECT_ENTRY(CLSID_CclsNerio_MarkTableExtensionPrint, COMNerio_MarkTableExtensionPrint)
    OBJECT_ENTRY(CLSID_CclsNerio_MarkTableExtensionProperty, COMNerio_MarkTableExtensionProperty)
END_OBJECT_MAP()

CNerioApp::CNerioApp()
    : CModuleApp(L"KvoYuvNerio", _Module, ObjectMap, LIBID_LibYuvNerio, kvo::sdk::TypeLibMarking::None) {}

CNerioApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
