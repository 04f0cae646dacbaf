# Generates a C++ source holding the bytes of the given files as arrays, looked
# up by name "embedded/<file name>". Run in script mode:
#   cmake -DOUT=<file.cpp> -DINPUTS=<a.gz;b.gz> -P embed.cmake
set(body "")
set(table "")
set(i 0)
foreach(path IN LISTS INPUTS)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  # Two hex digits per byte -> "0xNN," with a line break every 32 bytes.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "alignas(16) const unsigned char kFile${i}[${size}] = {\n${bytes}\n};\n")
  string(APPEND table "    {\"embedded/${name}\", kFile${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated at build time from src/dict/embedded; do not edit.
#include <cstddef>
#include <span>
#include <string_view>

namespace halvex::dict {
namespace {
${body}
struct Entry {
  std::string_view name;
  const unsigned char* data;
  std::size_t size;
};
const Entry kEntries[] = {
${table}    {\"\", nullptr, 0},
};
}  // namespace

std::span<const unsigned char> EmbeddedFile(std::string_view name) {
  for (const Entry& e : kEntries) {
    if (e.data != nullptr && e.name == name) return {e.data, e.size};
  }
  return {};
}

}  // namespace halvex::dict
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
