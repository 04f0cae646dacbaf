// Runs the built executable and captures its stdout, stderr and exit status.
// Every run works in a private temporary folder of its own, so test programs
// that ctest starts in parallel never see each other's files.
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

// Single-quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct RunOptions {
  std::string env;        // "NAME=value" words put before the program (HALVEX_MODE is always unset first)
  std::string input;      // standard input, when stdinPath is empty
  std::string stdinPath;  // a file to read standard input from instead (for example /dev/zero)
};

// Runs the executable with the arguments passed as they are.
inline Outcome RunExe(const std::vector<std::string>& args, const RunOptions& o = {}) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "halvex-run-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  const std::string d = tmpl;
  const std::string in = d + "/in", out = d + "/out", err = d + "/err";
  std::ofstream(in, std::ios::binary) << o.input;
  std::string cmd = "env -u HALVEX_MODE " + o.env + " " + Quote(HALVEX_EXE);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " <" + Quote(o.stdinPath.empty() ? in : o.stdinPath) + " >" + Quote(out) + " 2>" + Quote(err);
  Outcome r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  std::filesystem::remove_all(d);
  return r;
}

}  // namespace halvex::testsupport
