/*
 * Builds the about box by handing the base class the module's resource ids and compile date.
 */
#include "UlvoAbout.h"

#include "ulvo_about_ids.h"
#include "ulvo_print_ids.h"

CUlvoAbout::CUlvoAbout()
    : CModuleAbout({IDB_ULVO_ABOUT, IDS_ULVO_MODEL_NAME, IDS_ULVO_WEB_ADDRESS, IDS_ULVO_DRIVER, IDS_ULVO_BUILD,
                    IDS_ULVO_NOTICE},
                   L"" __DATE__) {}

CUlvoAbout::~CUlvoAbout() = default;
