#include "tools/cli/command_line.h"

#include "armod_version.h"

namespace armod::cli {

std::string VersionText() {
  const std::string commit = ARMOD_COMMIT;
  return commit.empty() ? ARMOD_VERSION : std::string(ARMOD_VERSION) + " (commit " + commit + ")";
}

std::string ExitStatusHelp(const std::string& failed) {
  return "Exit status: 0 done, 1 " + failed + ", 2 a bad command line or input file.";
}

void AddVersionFlag(CLI::App& app, const std::string& program) {
  app.set_version_flag("--version", program + " " + VersionText(), "Print the version and exit");
}

std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 ends --help and --version with a success of its own; every other parse error (its codes run
    // from 100 up) is a bad command line.
    return app.exit(e) == 0 ? kExitDone : kExitBadInput;
  }
  return std::nullopt;
}

}  // namespace armod::cli
