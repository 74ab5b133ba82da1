// ar-pack: builds, checks and lists the asset archives that carry object templates for the AR module.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ar-pack/ar_pack.h"
#include "tools/ar-pack/new_content.h"
#include "tools/cli/command_line.h"

// Declares the subcommands with their options, parses once and then calls the one function in
// arpack that belongs to the command given. The options are bound by reference to the locals
// below, so these must stay in scope until after the parse.
int main(int argc, char** argv) {
  const std::string statusHelp = armod::cli::ExitStatusHelp(
      "a check or the work failed (an archive the module refuses, a picture rated below --min, a file that "
      "cannot be written)");
  CLI::App app{
      "ar-pack: builds, checks and lists asset archives (zip files with a manifest.json), rates target\n"
      "pictures and makes new content from a model and a picture.\n" +
      statusHelp};
  armod::cli::AddVersionFlag(app, "ar-pack");
  // Exactly one subcommand is required, which lets the chain of tests at the end finish with List
  // without testing for it.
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

  // Shared by `check` and `list`; only one of them can be given in a run, so they cannot overwrite
  // each other's value.
  std::string archive;
  auto* check = app.add_subcommand(
      "check",
      "Load every template of an archive as the module does, and each ImageTarget-NAME template as the model "
      "viewer does; exit 1 naming the problem if one fails");
  check->add_option("ARCHIVE", archive, "The archive")->required();
  auto* list = app.add_subcommand("list", "Print the archive's template names, one a line");
  list->add_option("ARCHIVE", archive, "The archive")->required();

  std::vector<std::string> pictures;
  arpack::RateOptions rateOptions;
  auto* rate = app.add_subcommand(
      "rate",
      "Rate how well each picture can be recognised and tracked, 0 to 100, with the reasons.\n"
      "Rate the picture at the resolution it is packed at: the module finds features in the picture as it\n"
      "is, so a picture scaled down loses detail and rates (and is recognised) worse, and one under 240\n"
      "pixels on its short side rates low for its size alone.");
  rate->add_option("PICTURE", pictures, "PNG or JPEG pictures")->required();
  rate->add_flag(
      "--json", rateOptions.json,
      "One JSON line a picture: {\"picture\", \"score\", \"reasons\", \"keypoints\" (the features "
      "found), \"spread\" (the share of a 6x6 grid's cells with 3 or more features), \"size\": [W, H]}");
  // The target is an optional, so Rate can tell "no minimum" from a minimum of 0. Values outside 0
  // to 100 are refused while parsing and do not reach Rate.
  rate->add_option("--min", rateOptions.min, "Exit with 1 when a picture rates below SCORE")
      ->type_name("SCORE")
      ->check(CLI::Range(0, 100));
  rate->add_option("--picture", rateOptions.picture,
                   "Write the picture as a PNG with its features drawn (green circles) and its weak areas, "
                   "where too few features lie, shaded red (one PICTURE only)")
      ->type_name("OUT.png");

  arpack::NewContent content;
  auto* made = app.add_subcommand(
      "new",
      "Make content the module loads from a glTF 2.0 model and a target picture: the model's archive with "
      "the template it needs, its picture, and its entry in the app data folder's content configuration");
  made->add_option("NAME", content.name, "The model's name (letters, digits, '-' and '_')")->required();
  made->add_option("--model", content.modelPath, "A .glb, or a .gltf with its side files beside it")
      ->required();
  made->add_option("--picture", content.picturePath,
                   "The target picture, PNG or JPEG; the more detail and contrast, the better it is found "
                   "(see ar-pack rate)")
      ->required();
  // The help shows the value `content.printedWidth` holds at this moment as the default, so the
  // default is kept in NewContent alone.
  made->add_option(
          "--width", content.printedWidth,
          "The width the picture is printed at, in metres, for the model's size in print; the module "
          "tracks every model picture as 0.09 m wide")
      ->capture_default_str();
  made->add_flag(
      "--locked", content.locked,
      "The model is locked: its picture is recognised and reported as locked, but no model is loaded for it");
  made->add_option("-o,--output", content.appDataFolder, "The app data folder (its ar_files/ is written)")
      ->required();

  std::string topic;
  auto* help =
      app.add_subcommand("help", "Print the reference of a topic: manifest (the format build reads)");
  // The parser accepts only the topics in this set. As there is just one, `topic` is not looked at
  // afterwards; a second topic would need a choice where the help is printed.
  help->add_option("TOPIC", topic, "manifest")->required()->check(CLI::IsMember({"manifest"}));

  // The manifest's reference is long: it is printed by help manifest, not under every command's help.
  app.footer(
      "Run 'ar-pack help manifest' for the manifest's format, 'ar-pack COMMAND --help' for a command's "
      "options.");
  // The empty filter makes CLI11 return the declared subcommands; without an argument the call
  // would return those parsed, and there are none yet. It has to follow the last add_subcommand,
  // or a command would miss the footer, and precede the parse, during which --help is answered.
  for (CLI::App* command : app.get_subcommands({})) command->footer(statusHelp);
  // A status returned here ends the program before a command runs; an empty result means the line
  // was parsed and one subcommand is set.
  if (const auto status = armod::cli::Parse(app, argc, argv)) return *status;
  // A subcommand converts to true when it was given on the command line.
  if (*help) {
    std::cout << arpack::kManifestHelp;
    return armod::cli::kExitDone;
  }
  if (*made) return arpack::New(content, std::cout, std::cerr);
  if (*rate) return arpack::Rate(pictures, std::cout, std::cerr, rateOptions);
  if (*build) return arpack::Build(manifest, output, std::cout, std::cerr, unchecked);
  if (*check) return arpack::Check(archive, std::cout, std::cerr);
  return arpack::List(archive, std::cout, std::cerr);
}
