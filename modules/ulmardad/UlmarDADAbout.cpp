/*
 * Hands the shared about box this module's resource ids and date.
 */
#include "UlmarDADAbout.h"

#include "ulmardad_app_ids.h"
#include "ulmardad_texts.h"

// The L prefix widens the adjoining __DATE__, fixed when this file compiles.
CUlmarDADAbout::CUlmarDADAbout()
    : CModuleAbout({IDB_ULMARDAD_ABOUT, IDS_ULMARDAD_NAME, IDS_ULMARDAD_WEB_ADDRESS, IDS_ULMARDAD_DRIVER,
                    IDS_ULMARDAD_BUILD, IDS_ULMARDAD_NOTICE},
                   L"" __DATE__) {}

CUlmarDADAbout::~CUlmarDADAbout() = default;
