// Identifiers of the fraction method pages' texts (pages.rc): the tube
// summary of the second page.
#pragma once

#define IDS_PEMRA_PAGE_MAX_TUBES 3819    // "Max. Tubes %d"
#define IDS_PEMRA_PAGE_MAX_VOLUME 3820   // "Max. Volume %.6g ml"
