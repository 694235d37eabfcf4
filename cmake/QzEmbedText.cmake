# cmake -DINPUT=file -DOUTPUT=file.inc -P QzEmbedText.cmake: the text of an
# ASCII file as adjacent raw string literals, for #include inside an
# initialiser. Pieces stay short for compilers that limit one literal.
file(READ ${INPUT} text)
string(LENGTH "${text}" length)
set(out "// Generated from ${INPUT}; do not edit.\n")
set(start 0)
while(start LESS length)
  string(SUBSTRING "${text}" ${start} 4000 piece)
  string(APPEND out "R\"qzembed(${piece})qzembed\"\n")
  math(EXPR start "${start} + 4000")
endwhile()
if(length EQUAL 0)
  string(APPEND out "\"\"\n")
endif()
file(WRITE ${OUTPUT}.tmp "${out}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
