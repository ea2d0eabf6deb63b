/*
 * Gives the general about box this module's picture and text ids, plus the date this source was
 * compiled.
 */
#include "OrvexDADAbout.h"

#include "orvexdad_about_ids.h"
#include "orvexdad_device.h"

COrvexDADAbout::COrvexDADAbout()
    : CModuleAbout({IDB_ORVEXDAD_ABOUT, IDS_ORVEXDAD_NAME, IDS_ORVEXDAD_WEB_ADDRESS, IDS_ORVEXDAD_DRIVER,
                    IDS_ORVEXDAD_BUILD, IDS_ORVEXDAD_NOTICE},
                   L"" __DATE__) {}

COrvexDADAbout::~COrvexDADAbout() = default;
