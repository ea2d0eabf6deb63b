// The RTF picture group of an enhanced metafile: how the scan documents and
// the graph's own RTF copy embed a chart. Pure over the metafile's bytes;
// any thread.
#pragma once

#include <windows.h>

#include <vector>

#include "kvo/win/cstring.h"

// "{\*\shppict{\pict\picscalexS\picscaleyS\picwW\pichH\picwgoalGW\pichgoalGH\emfblip"
// with the metafile's frame (0.01 mm) as W x H, its size in twips (halves
// rounded up) as the goal, the scale that shows it `wantedWidth` (0.01 mm)
// wide, then every byte as two hex digits, 64 bytes a line, and "}}".
// Empty for no metafile, an unreadable one, or one whose frame has no width
// (a graph never laid out), which no scale can be computed for.
CString EmfToRtfPicture(HENHMETAFILE metafile, unsigned wantedWidth);

// `bytes` as lower-case hex digits, a line feed after every 64 bytes: the
// body of an RTF picture group.
void AppendRtfHexBytes(CString& out, const std::vector<BYTE>& bytes);
