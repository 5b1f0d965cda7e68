#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// What a shell command wrote to its pipe (callers redirect stderr there when they want it) and its exit status:
// -1 when the shell was killed (a crash or an abort).
struct ShellRun {
  int status;
  std::string output;
};

inline ShellRun RunShell(const std::string& command) {
  ShellRun r{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
