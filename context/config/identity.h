#pragma once
// The product's identity, fixed at build time.
#include <string_view>

#include "context/config/application_config.h"

namespace kol {

inline constexpr std::string_view product_name = "kolvane";
inline constexpr std::string_view product_version = "0.1.0";
inline constexpr std::string_view maker_name = "tovik";
inline constexpr std::string_view application_identifier = "com.tovik.kolvane";
inline constexpr std::string_view development_url_text = "http://localhost:1420/";
// Our own application framework, named in the program's description.
inline constexpr std::string_view framework_name = "kolframe";

WindowSettings make_main_window_settings();

}  // namespace kol
