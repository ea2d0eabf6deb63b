/*
 * Supplies the module's picture, its text resources and this file's compile date to the shared
 * about box.
 */
#include "HeliqAbout.h"

#include "heliq_app_ids.h"
#include "heliq_config.h"

CHeliqAbout::CHeliqAbout()
    : CModuleAbout({IDB_HELIQ_ABOUT, IDS_HELIQ_MODEL_NAME, IDS_HELIQ_WEB_ADDRESS, IDS_HELIQ_DRIVER, IDS_HELIQ_BUILD,
                    IDS_HELIQ_NOTICE},
                   L"" __DATE__) {}

CHeliqAbout::~CHeliqAbout() = default;
