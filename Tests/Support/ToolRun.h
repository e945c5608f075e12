// Runs a program of ours as a shell command and collects its exit code and its output (standard
// output and error together). Arguments are the tests' own (no outside text), quoted for the shell.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace Mirth::Testing {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// `prefix` goes before the program (e.g. "env 'NAME=VALUE' "); `suffix` after the arguments.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& prefix = {}, const std::string& suffix = {}) {
    std::string command = prefix + "'" + program + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += suffix + " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace Mirth::Testing
