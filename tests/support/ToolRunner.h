// Runs an external tool (mkfs.fat, mtools, fsck.fat) without a shell and captures what it prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ToolResult {
    int exitCode = -1; // -1 when the tool did not exit normally (killed by a signal)
    std::string out;
    std::string err;
};

// Absolute path of an executable found on $PATH or, for tools Debian keeps in sbin, in /usr/sbin and
// /sbin; "" when there is none.
std::string FindTool(std::string_view name);

// The current environment, with `unset` removed and `set` ("NAME=value") replacing any earlier value.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

// Runs argv[0] (a name looked up with FindTool, or a path) with stdin at /dev/null. Throws
// std::runtime_error when the tool cannot be started; a non-zero exit is reported in the result.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// "argv[0] argv[1] ..." for messages.
std::string CommandLine(const std::vector<std::string>& argv);

} // namespace testsupport
