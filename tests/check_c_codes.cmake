# cmake -DGENERATOR=qzsett_wire_files -DOUTPUT=file -DHEADER=qzsett.h -P check_c_codes.cmake
# Fails unless the library's codes of qzsett/Codes.h (as the generator lists
# them) are the QZSETT_ERR_ definitions of the C header: the same names with
# the same values, none missing on either side.
execute_process(COMMAND ${GENERATOR} c-codes ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${result})")
endif()
file(STRINGS ${OUTPUT} listed)
list(SORT listed)
file(STRINGS ${HEADER} lines REGEX "^#define QZSETT_ERR_[A-Z0-9_]+ +[0-9]+")
set(defined)
foreach(line ${lines})
  string(REGEX REPLACE "^#define QZSETT_ERR_([A-Z0-9_]+) +([0-9]+).*" "\\1 \\2" pair "${line}")
  list(APPEND defined "${pair}")
endforeach()
list(SORT defined)
if(NOT listed STREQUAL defined)
  message(FATAL_ERROR "qzsett/Codes.h lists the library's codes as\n  ${listed}\n"
    "but ${HEADER} defines\n  ${defined}")
endif()
