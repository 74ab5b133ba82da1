// ar-pack: builds, checks and lists the asset archives that carry object templates for the AR module.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ar-pack/ar_pack.h"

int main(int argc, char** argv) {
  CLI::App app{"ar-pack: builds, checks and lists asset archives (zip files with a manifest.json)"};
  app.footer(arpack::kManifestHelp);
  app.require_subcommand(1);

  std::string manifest;
  std::string output;
  auto* build = app.add_subcommand(
      "build", "Build an archive from a manifest and the files it names, and check it as check does");
  build->add_option("MANIFEST", manifest, "The manifest.json")->required();
  build->add_option("-o,--output", output, "The archive to write (replaced only once complete and checked)")
      ->required();
  bool unchecked = false;
  build->add_flag(
      "--unchecked", unchecked,
      "Pack even what the module's loader refuses, with warnings (for archives that test a broken "
      "model)");

  std::string archive;
  auto* check = app.add_subcommand(
      "check",
      "Load every template of an archive as the module does, and each ImageTarget-NAME template as the model "
      "viewer does; exit 1 naming the problem if one fails");
  check->add_option("ARCHIVE", archive, "The archive")->required();
  auto* list = app.add_subcommand("list", "Print the archive's template names, one a line");
  list->add_option("ARCHIVE", archive, "The archive")->required();

  std::vector<std::string> pictures;
  auto* rate = app.add_subcommand(
      "rate", "Rate how well each picture can be recognised and tracked, 0 to 100, with the reasons");
  rate->add_option("PICTURE", pictures, "PNG or JPEG pictures")->required();

  CLI11_PARSE(app, argc, argv);
  if (*rate) return arpack::Rate(pictures, std::cout, std::cerr);
  if (*build) return arpack::Build(manifest, output, std::cout, std::cerr, unchecked);
  if (*check) return arpack::Check(archive, std::cout, std::cerr);
  return arpack::List(archive, std::cout, std::cerr);
}
