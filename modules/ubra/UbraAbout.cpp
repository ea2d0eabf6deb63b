/*
 * Supplies the shared about box with the picture, text identifiers and compilation date of this
 * module.
 */
#include "UbraAbout.h"

#include "ubra_app_ids.h"
#include "ubra_texts.h"

CUbraAbout::CUbraAbout()
    : CModuleAbout({IDB_UBRA_ABOUT, IDS_UBRA_MODEL_NAME, IDS_UBRA_WEB_ADDRESS, IDS_UBRA_DRIVER, IDS_UBRA_BUILD,
                    IDS_UBRA_NOTICE},
                   L"" __DATE__) {}

CUbraAbout::~CUbraAbout() = default;
