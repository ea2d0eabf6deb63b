/*
 * Feeds the shared about box the Qor resource ids and this file's compile date.
 */
#include "QorAbout.h"

#include "qor_about_ids.h"
#include "qor_device.h"

CQorAbout::CQorAbout()
    : CModuleAbout({IDB_QOR_ABOUT, IDS_QOR_MODEL_NAME, IDS_QOR_WEB_ADDRESS, IDS_QOR_DRIVER, IDS_QOR_BUILD,
                    IDS_QOR_NOTICE},
                   L"" __DATE__) {}

CQorAbout::~CQorAbout() = default;
