/*
 * Hands the about box its picture and text identifiers, along with the date on which this file was
 * compiled.
 */
#include "RiloHIDAbout.h"

#include "rilohid_texts.h"
#include "rilohid_window_ids.h"

CRiloHIDAbout::CRiloHIDAbout()
    : CModuleAbout({IDB_RILOHID_ABOUT, IDS_RILOHID_MODEL_NAME, IDS_RILOHID_WEB_ADDRESS, IDS_RILOHID_DRIVER,
                    IDS_RILOHID_BUILD, IDS_RILOHID_NOTICE},
                   L"" __DATE__) {}

CRiloHIDAbout::~CRiloHIDAbout() = default;
