# Compares the dynamic symbols that LIB defines with the names listed in MAP,
# and checks every listed name is a Sett_ function declared in HEADER.
execute_process(COMMAND nm -D --defined-only ${LIB}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(exported "")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +([^@ ]+)")
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    # Version-node markers (type A) are not code or data.
    if(NOT kind STREQUAL "A")
      list(APPEND exported "${name}")
    endif()
  endif()
endforeach()
list(SORT exported)

file(READ ${MAP} map_text)
string(REGEX MATCHALL "Sett_[A-Za-z0-9_]+" listed "${map_text}")
list(SORT listed)

file(READ ${HEADER} header_text)
foreach(name IN LISTS listed)
  if(NOT header_text MATCHES "[ *]${name}\\(")
    message(FATAL_ERROR "${name} is listed in exports.map but not declared in qzsett.h")
  endif()
endforeach()

if(NOT exported STREQUAL listed)
  message(FATAL_ERROR "exported symbols differ from exports.map\n  exported: ${exported}\n  listed:   ${listed}")
endif()
list(LENGTH exported n)
message(STATUS "${n} exported symbols match exports.map")
