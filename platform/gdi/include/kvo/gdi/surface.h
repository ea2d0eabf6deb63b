// Device contexts over surfaces the window system owns, snapshots, and the
// hooks the window system gives the drawing library.
#pragma once

#include <filesystem>
#include <functional>

#include <cairo.h>

#include "wingdi.h"

namespace kvo::gdi {

// Fixed screen the device capabilities report (96 dpi).
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
inline constexpr int kScreenDpi = 96;

// A DC drawing on `surface` (a cairo image surface, ARGB32 or RGB24). Device
// coordinate (0,0) of the DC is `origin` on the surface (a window's client
// origin); drawing is clipped to `clip` (surface coordinates, e.g. the
// visible part of the window or the update region's box; null: the whole
// surface). The DC holds a reference on the surface. The window system
// hands it out from GetDC/BeginPaint and frees it with DeleteDC (its
// ReleaseDC/EndPaint); selected objects are deselected then, and colours,
// objects and mapping start at their defaults for every new DC.
KVO_API HDC createSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT* clip);

// Moves an existing surface DC (a window moved while its DC is out).
KVO_API BOOL setSurfaceDCArea(HDC hdc, POINT origin, const RECT* clip);

// The surface a DC draws on (the selected bitmap for a memory DC), with no
// reference added; null for an unknown DC.
KVO_API cairo_surface_t* surfaceOf(HDC hdc);

// A copy of the bitmap's pixels as a new cairo image surface (RGB24); the
// caller destroys it. Null for an unknown bitmap.
KVO_API cairo_surface_t* bitmapSurface(HBITMAP bitmap);

// Snapshots: the bitmap, or the whole surface a DC draws on, as a PNG file.
// False (and nothing written) on an unknown handle or a write error.
KVO_API bool writePng(HBITMAP bitmap, const std::filesystem::path& path);
KVO_API bool writePng(HDC hdc, const std::filesystem::path& path);
// The bitmap as PNG into the open file `fd` (a file the caller made and
// owns, reached by no name); the descriptor stays open.
KVO_API bool writePng(HBITMAP bitmap, int fd);
// A surface of the caller's own as a PNG file; false on a write error (a
// full disk), with the system's reason in errno.
KVO_API bool writePng(cairo_surface_t* surface, const std::filesystem::path& path);

// System colours for FillRect(hdc, rc, (HBRUSH)(COLOR_xxx + 1)). The window
// system installs GetSysColor here; until then the classic defaults answer.
using SysColorResolver = std::function<COLORREF(int index)>;
KVO_API void setSysColorResolver(SysColorResolver resolver);

// A solid brush that DeleteObject leaves alone, as Windows treats the
// brushes of GetSysColorBrush. It lives until the process ends.
KVO_API HBRUSH createSystemBrush(COLORREF color);

// Decoders, for callers that hold image bytes themselves. They treat the
// bytes as outside input: null on anything malformed or oversized.
// `dib` is a BITMAPINFOHEADER-led DIB (as RT_BITMAP holds it) or a whole
// .bmp file.
KVO_API HBITMAP decodeBmp(const void* data, std::size_t size);
// A whole .ico file; the entry that suits cx x cy best (0: 32 x 32), scaled
// to cx x cy when both are given.
KVO_API HICON decodeIco(const void* data, std::size_t size, int cx, int cy);

// Live GDI objects (leak checks in tests).
KVO_API std::size_t liveObjectCount();

}  // namespace kvo::gdi
