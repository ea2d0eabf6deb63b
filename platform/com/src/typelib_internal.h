// Constants shared by the type-library sources. Kept private so that the
// format code does not depend on the automation headers; the API layer
// checks them against the public names.
#pragma once

#include <cstdint>

#include "kvo/win/types.h"

namespace kvo::com::tl {

inline constexpr std::uint16_t VT_PTR_ = 26;
inline constexpr std::uint16_t VT_SAFEARRAY_ = 27;
inline constexpr std::uint16_t VT_USERDEFINED_ = 29;

inline constexpr HRESULT TYPE_E_INVDATAREAD_ = static_cast<HRESULT>(0x80028018u);
inline constexpr HRESULT TYPE_E_UNSUPFORMAT_ = static_cast<HRESULT>(0x80028019u);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS_ = static_cast<HRESULT>(0x8002801Cu);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED_ = static_cast<HRESULT>(0x8002801Du);
inline constexpr HRESULT TYPE_E_WRONGTYPEKIND_ = static_cast<HRESULT>(0x8002802Au);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND_ = static_cast<HRESULT>(0x8002802Bu);
inline constexpr HRESULT TYPE_E_IOERROR_ = static_cast<HRESULT>(0x80028CA2u);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY_ = static_cast<HRESULT>(0x80029C4Au);

}  // namespace kvo::com::tl
