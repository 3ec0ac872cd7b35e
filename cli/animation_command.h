// The animation command lines of quilvane-render, from the arguments to the exit code.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Whether main hands the arguments to RunAnimationCommand: they name --animation, or ask for
// the help, which documents the animations too.
bool IsAnimationCommand(const std::vector<std::string>& args);

// Reads, renders and writes; messages on the standard error (progress too, when it is a
// terminal), help on the standard output. 0 written, 1 not made or not written, 2 a bad command
// line.
int RunAnimationCommand(const std::vector<std::string>& args);

// Whether the arguments ask to join pieces (they name --join).
bool IsJoinCommand(const std::vector<std::string>& args);

// --join PIECE... --output WHOLE: 0 joined, 1 not written, 2 a bad command line or a piece
// refused (named on the standard error).
int RunJoinCommand(const std::vector<std::string>& args);

}  // namespace cli
