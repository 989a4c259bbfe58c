#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace Kelto::Cli {

// The work a parsed command line asks for; returns the exit status (0 or 1).
using Action = std::function<int()>;

// Exit statuses.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1; // the work failed, or a check found something
constexpr int ExitUsage = 2;   // the command line could not be understood

// Runs the tool on a command line and returns its exit status.
int Run(int argc, char** argv);

// Each family of commands adds its subcommands to the application; the callback of
// the subcommand that was given stores its work in action.
void AddCamCommands(CLI::App& app, Action& action);
void AddTrackCommands(CLI::App& app, Action& action);
void AddDatCommands(CLI::App& app, Action& action);
// cam diff, added to the cam command.
void AddCamDiffCommand(CLI::App& cam, Action& action);
// track map, added to the track command.
void AddTrackMapCommand(CLI::App& track, Action& action);

} // namespace Kelto::Cli
