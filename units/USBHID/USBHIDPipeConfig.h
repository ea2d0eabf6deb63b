// CUSBHIDPipeConfig: which USB HID box a pipe opens. A box is found by its
// vendor and product id and its product string; the serial number picks one
// of several (empty: any box). Stored under the keys "vid", "pid", "devname"
// and "serialno" beside the selected address of the base.
//
// A plain data object: the device's configuration holds one, each pipe copies
// it, the setup dialog edits a copy on its window thread.
#pragma once

#include "DataClass.h"

class CPipeAddress;

// The signal box both modules reach.
constexpr DWORD kUSBHIDBoxVendorId = 0x03EB;
constexpr DWORD kUSBHIDBoxProductId = 0x2013;
constexpr LPCTSTR kUSBHIDBoxProduct = L"RILOHID";
// The pipe type in address lists and the class name in key trees.
constexpr LPCTSTR kUSBHIDPipeType = L"USBHID";

class CUSBHIDPipeConfig : public CPipeConfig {
public:
    CUSBHIDPipeConfig() = default;
    CUSBHIDPipeConfig(const CUSBHIDPipeConfig&) = default;
    CUSBHIDPipeConfig& operator=(const CUSBHIDPipeConfig& other);

    LPCTSTR GetClassName() const override { return L"USBHIDPipeConfig"; }
    // The base's load must succeed; true only when all four keys were there
    // (the ones present are read all the same).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // From another USB HID configuration only (an assertion otherwise).
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    long GetPipeType() const override { return 4; }

    // The signal box's ids and product string, any serial number: what the
    // modules' user configurations start from.
    void SetBoxDefaults();
    // The selected address of a box list: the base's address, and its key
    // (the box's serial number) as `serialno`. A null address changes nothing.
    void SetAddress(const CPipeAddress* address);
    // The selected address's key; the serial number when no address was
    // selected (a configuration written without a list).
    CString GetAddressKey() const;

    DWORD vid = 0;
    DWORD pid = 0;
    CString devname;
    CString serialno;
};
