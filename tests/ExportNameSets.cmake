# Comparing two lists of exported names, for the export checks (cmake -P).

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
