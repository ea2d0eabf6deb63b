/*
 * Supplies the shared about box with this module's resource identifiers and build date.
 */
#include "GantuAbout.h"

#include "gantu_app_ids.h"
#include "gantu_config.h"

// The L prefix widens the adjoining narrow __DATE__, which is the day this source was last
// compiled.
CGantuAbout::CGantuAbout()
    : CModuleAbout({IDB_GANTU_ABOUT, IDS_GANTU_MODEL_NAME, IDS_GANTU_WEB_ADDRESS, IDS_GANTU_DRIVER, IDS_GANTU_BUILD,
                    IDS_GANTU_NOTICE},
                   L"" __DATE__) {}

CGantuAbout::~CGantuAbout() = default;
