/*
 * Fills the shared about box with this module's picture, texts and the compile date.
 */
#include "NerioAbout.h"

#include "nerio_shell_ids.h"

CNerioAbout::CNerioAbout()
    : CModuleAbout({IDB_NERIO_ABOUT, IDS_NERIO_MODEL_NAME, IDS_NERIO_WEB_ADDRESS, IDS_NERIO_DRIVER, IDS_NERIO_BUILD,
                    IDS_NERIO_NOTICE},
                   L"" __DATE__) {}

CNerioAbout::~CNerioAbout() = default;
