// The Detector monitor's Info and Log buttons: the instrument's information
// and its logs, read through a protocol of their own and shown in the
// device information and device log dialogs. True when the dialog ran.
#pragma once

class CTavraDevice;
class CWnd;

bool ShowTavraDeviceInfoDialog(CTavraDevice* device, CWnd* parent);
bool ShowTavraDeviceLogDialog(CTavraDevice* device, CWnd* parent);
