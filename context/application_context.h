#pragma once
// The record the host needs before it can build its application, built once at start.
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "context/assets/asset_table.h"
#include "context/config/application_config.h"
#include "context/config/program_info.h"
#include "context/config/window_icon.h"
#include "context/permissions/access_authority.h"

namespace kol {

struct ApplicationContext {
  ApplicationConfig config;
  ProgramInfo program_info;
  std::optional<std::vector<std::uint8_t>> opaque_bytes;
  std::optional<WindowIcon> default_window_icon;
  AccessAuthority access_authority;
  BoxedAssetTable assets;
  std::optional<std::vector<std::string>> extra_page_scripts;
};

// Throws FatalError when a constant fails to parse.
ApplicationContext build_application_context(AssetTable table);

}  // namespace kol
