# Lists of exported names for the export checks (cmake -P): read and compared.

# Names in `have` that are not in `want`, as "a, b".
function(names_missing_from want have out)
  set(missing "")
  foreach(name IN LISTS have)
    if(NOT name IN_LIST want)
      list(APPEND missing "${name}")
    endif()
  endforeach()
  string(REPLACE ";" ", " missing "${missing}")
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# Fails naming what one side has and the other lacks.
function(require_same what_a a what_b b)
  if(a STREQUAL b)
    return()
  endif()
  names_missing_from("${b}" "${a}" only_a)
  names_missing_from("${a}" "${b}" only_b)
  message(FATAL_ERROR "${what_a} and ${what_b} differ\n"
    "  only in ${what_a}: ${only_a}\n  only in ${what_b}: ${only_b}")
endfunction()

# The Sett_ functions a header declares, sorted: a Sett_ name followed by "("
# outside the comments.
function(header_declarations header out)
  file(READ ${header} header_text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" header_code "${header_text}")
  string(REGEX REPLACE "//[^\n]*" "" header_code "${header_code}")
  string(REGEX MATCHALL "Sett_[A-Za-z0-9_]+[ \t\n]*\\(" declared_calls "${header_code}")
  set(declared "")
  foreach(call IN LISTS declared_calls)
    string(REGEX REPLACE "[ \t\n]*\\($" "" name "${call}")
    list(APPEND declared "${name}")
  endforeach()
  list(REMOVE_DUPLICATES declared)
  list(SORT declared)
  set(${out} "${declared}" PARENT_SCOPE)
endfunction()
