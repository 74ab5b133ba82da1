#pragma once
// What the command-line tools share: their version, one set of exit statuses and reading a command line.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace armod::cli {

// The exit statuses of every tool.
constexpr int kExitDone = 0;      // the work was done
constexpr int kExitFailed = 1;    // a check or the work failed
constexpr int kExitBadInput = 2;  // a bad command line or input file

// "1.0.0 (commit 0123456789ab)", or "1.0.0" for a program built from sources outside a git checkout.
std::string VersionText();

// The help's paragraph on the exit statuses; `failed` says what status 1 means for this tool.
std::string ExitStatusHelp(const std::string& failed);

// Adds --version to `app`: it prints "PROGRAM VERSION" on standard output and exits with 0.
void AddVersionFlag(CLI::App& app, const std::string& program);

// Reads the command line. Returns nothing when the program goes on, or the status to exit with: 0 after
// --help or --version (printed), 2 after a bad command line (its message on standard error).
std::optional<int> Parse(CLI::App& app, int argc, char** argv);

}  // namespace armod::cli
