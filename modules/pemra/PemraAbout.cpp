/*
 * Supplies the shared about box with the module's resource identifiers and the compiler's build
 * date, widened by the empty L"" literal before __DATE__; the base class does the rest.
 */
#include "PemraAbout.h"

#include "pemra_about_ids.h"
#include "pemra_print_ids.h"

CPemraAbout::CPemraAbout()
    : CModuleAbout({IDB_PEMRA_ABOUT, IDS_PEMRA_MODEL_NAME, IDS_PEMRA_WEB_ADDRESS, IDS_PEMRA_DRIVER, IDS_PEMRA_BUILD,
                    IDS_PEMRA_NOTICE},
                   L"" __DATE__) {}

CPemraAbout::~CPemraAbout() = default;
