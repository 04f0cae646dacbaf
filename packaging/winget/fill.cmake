# Fills one winget manifest template: cmake -D IN=… -D OUT=… -D VERSION=…
# -D INSTALLER_URL=… -D INSTALLER_SHA256=… -D PRODUCT_CODE=… -D UPGRADE_CODE=…
# -P fill.cmake (run by scripts/package).
foreach(v IN ITEMS IN OUT VERSION INSTALLER_URL INSTALLER_SHA256 PRODUCT_CODE UPGRADE_CODE)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "fill.cmake: ${v} is not set")
  endif()
endforeach()
configure_file(${IN} ${OUT} @ONLY)
