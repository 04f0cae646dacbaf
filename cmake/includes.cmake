# Checks the #include "folder/..." lines of one folder of src/ against what it
# may include (see halvex_folder in CMakeLists.txt); a line that names any
# other folder fails the build. Run by the build:
#   cmake -DFOLDER=cli -DSOURCE=<src> -DALLOWED=app/typing.hpp,correct,... -DSTAMP=<file> -P includes.cmake
# ALLOWED holds folders (any header in them) and single headers.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
file(GLOB files ${SOURCE}/${FOLDER}/*.cpp ${SOURCE}/${FOLDER}/*.hpp)
set(broken "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"(([^\"/]+)/[^\"]+)\".*$" "\\1" header "${line}")
    string(REGEX REPLACE "/.*$" "" folder "${header}")
    if(folder STREQUAL FOLDER OR folder IN_LIST allowed OR header IN_LIST allowed)
      continue()
    endif()
    file(RELATIVE_PATH rel ${SOURCE}/.. ${f})
    string(APPEND broken "  ${rel}: #include \"${header}\"\n")
  endforeach()
endforeach()
if(broken)
  list(JOIN allowed ", " may)
  message(FATAL_ERROR "src/${FOLDER} may include only its own headers and ${may} "
                      "(docs/architecture.md, \"may use\"); these include others:\n${broken}")
endif()
file(TOUCH ${STAMP})
