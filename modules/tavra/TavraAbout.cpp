/*
 * Hands the base about box the module's picture, its texts and the compile date.
 */
#include "TavraAbout.h"

#include "module_strings.h"

CTavraAbout::CTavraAbout()
    : CModuleAbout({IDB_TAVRA_ABOUT, IDS_TAVRA_MODEL_NAME, IDS_TAVRA_WEB_ADDRESS, IDS_TAVRA_DRIVER, IDS_TAVRA_BUILD,
                    IDS_TAVRA_NOTICE},
                   L"" __DATE__) {}

CTavraAbout::~CTavraAbout() = default;
