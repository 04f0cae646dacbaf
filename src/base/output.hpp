// Messages on standard output and standard error: the bytes unchanged, in one
// write, flushed at once, so that lines written by different threads do not
// mix and nothing waits in a buffer when the program ends.
#pragma once

#include <string_view>

namespace halvex {

void WriteOut(std::string_view s);
void WriteErr(std::string_view s);

// The text and a line feed, in one write.
void WriteOutLine(std::string_view s);
void WriteErrLine(std::string_view s);

}  // namespace halvex
