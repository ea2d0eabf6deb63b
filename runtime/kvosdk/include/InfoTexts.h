// What a method carries besides the method itself, so that a property
// control that is not bound to a device can show and save it again: the
// device's information texts and the configuration the method was edited
// with.
//
// Layout in the method's key tree (the runtime's choice; only these
// functions read it):
//   InfoTexts/TextMap/<decimal id>   text
//   StoredConfig/SubDeviceIndex      integer
//   StoredConfig/SubDeviceFlag       truth value
//   StoredConfig/RWConfig, StoredConfig/ROConfig   the configurations' trees
#pragma once

#include "DataClass.h"
#include "KeyNode.h"

// WriteInfoTexts flag: texts that are empty are left out.
inline constexpr int KVO_INFOTEXTS_SKIP_EMPTY = 1;

// Replaces the map's texts by those in the tree; false (map unchanged) when
// the tree holds none.
KVO_API bool ReadInfoTexts(CKeyNode* tree, CInfoTextMap& map);
// Replaces the texts in the tree by the map's; false for a null tree.
KVO_API bool WriteInfoTexts(CKeyNode* tree, const CInfoTextMap& map, int flags);

// Reads the stored configuration into the caller's copies. False when the
// tree holds none, or when a configuration that is asked for (non-null) is
// missing or does not load; what was read up to then stays read.
KVO_API bool ReadStoredConfig(CKeyNode* tree, int& subDeviceIndex, bool& subDeviceFlag, CRWConfig* rw, CROConfig* ro);
// Replaces the stored configuration; a null configuration is left out.
KVO_API bool WriteStoredConfig(CKeyNode* tree, int subDeviceIndex, bool subDeviceFlag, CRWConfig* rw, CROConfig* ro);
