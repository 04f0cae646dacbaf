/*
 * Sends text to a C stream with one fwrite and a flush; the line variants first join text and line
 * feed in a string, so one call carries both.
 */
#include "base/output.hpp"

#include <cstdio>
#include <string>

namespace halvex {

namespace {

void write(std::FILE* f, std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

std::string line(std::string_view s) {
  std::string l;
  l.reserve(s.size() + 1);
  l.append(s).push_back('\n');
  return l;
}

}  // namespace

void WriteOut(std::string_view s) { write(stdout, s); }
void WriteErr(std::string_view s) { write(stderr, s); }
void WriteOutLine(std::string_view s) { write(stdout, line(s)); }
void WriteErrLine(std::string_view s) { write(stderr, line(s)); }

}  // namespace halvex
