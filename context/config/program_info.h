/*
 * A plain record of the program's name, parsed version, authors, description and package name,
 * compared member by member.
 */
#pragma once
#include <string>

#include "context/config/semantic_version.h"

namespace kol {

struct ProgramInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;

  bool operator==(const ProgramInfo&) const = default;
};

}  // namespace kol
