# cmake -DGENERATOR=program -DARGS="args;..." -DOUTPUT=file -DCOMMITTED=file
#       -DUPDATE=target -P check_generated.cmake
# Runs a generator (its arguments, then OUTPUT) and fails unless what it
# writes is the committed file, byte for byte.
execute_process(COMMAND ${GENERATOR} ${ARGS} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes now; "
    "run: cmake --build build --target ${UPDATE}, and commit the file")
endif()
