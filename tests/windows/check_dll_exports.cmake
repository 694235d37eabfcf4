# A DLL's outward face is exactly its .def file: the names listed in DEF and
# the names in the export table of LIB (read with OBJDUMP -p) must be the same
# COUNT names, and with HEADER given, the Sett_ functions it declares too.
cmake_minimum_required(VERSION 3.18)
set(expected_count ${COUNT})

include(${CMAKE_CURRENT_LIST_DIR}/../ExportNameSets.cmake)

execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIB}")
endif()
# The name table: "[   n] Name" lines after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LIB} has no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)

# The names after EXPORTS, comments left out.
file(READ ${DEF} def_text)
string(REGEX REPLACE ";[^\n]*" "" def_text "${def_text}")
string(REGEX REPLACE "^.*EXPORTS" "" def_text "${def_text}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" listed "${def_text}")
list(SORT listed)
require_same("${DEF}" "${listed}" "the DLL's export table" "${exported}")
list(LENGTH exported n)
if(NOT n EQUAL expected_count)
  message(FATAL_ERROR "${LIB} exports ${n} names, not ${expected_count}: ${exported}")
endif()
if(NOT HEADER)
  message(STATUS "${n} names listed and exported alike")
  return()
endif()

header_declarations(${HEADER} declared)

require_same("${HEADER}" "${declared}" "${DEF}" "${listed}")
message(STATUS "${n} functions declared, listed and exported alike")
