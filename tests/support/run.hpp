// Runs the built executable and captures its stdout, stderr and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace halvex::testsupport {

struct Outcome {
  std::string out, err;
  int status = -1;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Arguments are passed as they are (single-quoted for the shell); standard
// input is empty.
inline Outcome RunExe(const std::vector<std::string>& args) {
  char tmpl[] = "/tmp/halvex-run-XXXXXX";
  const std::string d = mkdtemp(tmpl);
  std::string cmd = "'" + std::string(HALVEX_EXE) + "'";
  for (const auto& a : args) {
    cmd += " '";
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'";
  }
  cmd += " </dev/null >" + d + "/out 2>" + d + "/err";
  Outcome r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = Slurp(d + "/out");
  r.err = Slurp(d + "/err");
  std::filesystem::remove_all(d);
  return r;
}

}  // namespace halvex::testsupport
