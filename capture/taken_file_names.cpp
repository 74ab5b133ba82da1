/*
 * Probes candidate names in order and remembers the one it hands out.
 */
#include "capture/taken_file_names.h"

std::string TakenFileNames::Take(const std::string& stem, const std::string& extension,
                                 const std::function<bool(const std::string&)>& exists) {
  std::string name = stem + extension;
  // With a.txt and a_2.txt taken, the result is a_3.txt.
  for (int n = 2; taken_.count(name) || exists(name); ++n) name = stem + "_" + std::to_string(n) + extension;
  taken_.insert(name);
  return name;
}
