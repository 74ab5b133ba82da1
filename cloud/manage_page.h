#pragma once
// The target manager's page (cloud/manage/), built into the program: its files by the path they are
// served under, below /manage/.

#include <span>
#include <string_view>

namespace cloud {

struct ManageFile {
  std::string_view name;  // "index.html", "manage.js", "manage.css"
  std::string_view type;
  std::string_view content;
};

std::span<const ManageFile> ManageFiles();

}  // namespace cloud
