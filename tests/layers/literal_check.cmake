# Compiles literal_check.cpp three times: as it stands it must build; with a literal
# holding a character outside code page 437 assigned to a Text or to a PString it must not,
# and the compiler must name the reason.
function(try_build define out_result out_log)
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SRC} ${define} ${FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_log} "${log}" PARENT_SCOPE)
endfunction()

try_build("-DMORVEK_GOOD_LITERALS_ONLY" result log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "literal_check.cpp does not build as it stands:\n${log}")
endif()
foreach(define -DMORVEK_BAD_TEXT_LITERAL -DMORVEK_BAD_PSTRING_LITERAL)
  try_build(${define} result log)
  if(result EQUAL 0)
    message(FATAL_ERROR "literal_check.cpp builds with ${define}: the bad literal was not caught")
  endif()
  if(NOT log MATCHES "code page 437")
    message(FATAL_ERROR "literal_check.cpp with ${define} fails for another reason:\n${log}")
  endif()
endforeach()
