# Run by ctest before it runs anything: lists the tests of one test program and writes a
# test for each group of at most GROUP tests of one suite. Each test is a start of the
# program, and a sanitised program with Qt took longer to start and end than most of its
# tests took to run.
# In: EXE, OUT (the file of tests to write), GROUP, TIMEOUT (seconds per test), LABELS,
# WORKDIR, ENV, ENVMOD.
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${errors}")
endif()

# Test names never hold these; the parameter comments after them may, and a list would split
# on them.
string(REGEX REPLACE "[][;\\]" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")

set(content "")
set(suite "")
set(members "")
function(qv_flush_suite)
  list(LENGTH members n)
  if(n EQUAL 0)
    return()
  endif()
  math(EXPR parts "(${n} + ${GROUP} - 1) / ${GROUP}")
  set(part 0)
  set(text "${content}")
  while(members)
    math(EXPR part "${part} + 1")
    set(filter "")
    set(count 0)
    while(members AND count LESS GROUP)
      list(POP_FRONT members t)
      if(filter)
        string(APPEND filter ":")
      endif()
      string(APPEND filter "${suite}.${t}")
      math(EXPR count "${count} + 1")
    endwhile()
    if(parts EQUAL 1)
      set(name "${suite}.*")
    else()
      set(name "${suite}.* (part ${part} of ${parts})")
    endif()
    math(EXPR limit "${TIMEOUT} * ${count}")
    string(APPEND text
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABELS}]==] TIMEOUT ${limit}"
      " WORKING_DIRECTORY [==[${WORKDIR}]==] ENVIRONMENT [==[${ENV}]==] ENVIRONMENT_MODIFICATION [==[${ENVMOD}]==])\n")
  endwhile()
  set(content "${text}" PARENT_SCOPE)
endfunction()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    qv_flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(members "")
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND members "${CMAKE_MATCH_1}")
  endif()
endforeach()
qv_flush_suite()

# Written whole, then moved in place: ctest runs side by side may both get here.
string(RANDOM LENGTH 12 suffix)
file(WRITE "${OUT}.${suffix}" "${content}")
file(RENAME "${OUT}.${suffix}" "${OUT}")
