# The library's outward face is exactly the functions qzsett.h declares: the
# Sett_ functions declared in HEADER, the names listed in MAP and the dynamic
# symbols LIB defines must be the same 42 names.
cmake_minimum_required(VERSION 3.18)
set(expected_count 42)

include(${CMAKE_CURRENT_LIST_DIR}/ExportNameSets.cmake)

execute_process(COMMAND nm -D --defined-only ${LIB}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(exported "")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +([^@ ]+)")
    # Version-node markers (type A) are not code or data.
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT exported)

file(READ ${MAP} map_text)
string(REGEX MATCHALL "Sett_[A-Za-z0-9_]+" listed "${map_text}")
list(SORT listed)

header_declarations(${HEADER} declared)

require_same("qzsett.h" "${declared}" "exports.map" "${listed}")
require_same("exports.map" "${listed}" "the library's dynamic symbols" "${exported}")
list(LENGTH declared n)
if(NOT n EQUAL expected_count)
  message(FATAL_ERROR "qzsett.h declares ${n} Sett_ functions, not ${expected_count}: ${declared}")
endif()
message(STATUS "${n} functions declared, listed and exported alike")
