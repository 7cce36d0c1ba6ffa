#pragma once

#include <string_view>

namespace tesselite {

// Left margins of the driver's printouts, listings, help texts and samples.
inline constexpr std::string_view MARGIN__3 = "   ";
inline constexpr std::string_view MARGIN__4 = "    ";
inline constexpr std::string_view MARGIN__5 = "     ";
inline constexpr std::string_view MARGIN__6 = "      ";
inline constexpr std::string_view MARGIN__8 = "        ";
inline constexpr std::string_view MARGIN__9 = "         ";

}  // namespace tesselite
