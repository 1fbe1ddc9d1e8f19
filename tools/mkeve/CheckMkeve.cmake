# Runs mkeve on a small event text and checks the track it writes.
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/walk.txt "3 0x10 hello\n\n8 010 Collide 1 2\n")
execute_process(COMMAND ${MKEVE} ${WORK}/walk.txt ${WORK}/walk.eve
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkeve failed (${status}): ${err}")
endif()
file(SIZE ${WORK}/walk.eve size)
if(NOT size EQUAL 166)
  message(FATAL_ERROR "unexpected size ${size}")
endif()
# Two pairs in one run: each written as alone.
execute_process(COMMAND ${MKEVE} ${WORK}/walk.txt ${WORK}/one.eve ${WORK}/walk.txt ${WORK}/two.eve
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
file(READ ${WORK}/walk.eve alone HEX)
file(READ ${WORK}/two.eve second HEX)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/one.eve OR NOT second STREQUAL alone)
  message(FATAL_ERROR "two pairs in one run (${status}): ${err}")
endif()
file(READ ${WORK}/walk.eve head LIMIT 16 HEX)
# Magic "EVEP", version 101, one object, 16 tables.
if(NOT head STREQUAL "45564550650000000100000010000000")
  message(FATAL_ERROR "unexpected header: ${head}")
endif()

# Lines that are no record are refused with the file and the line: each
# case is "<text of line 2>|<words of the reason>".
set(cases
  "16 1 nowhere|channel is not between 0 and 15"
  "-1 1 nowhere|channel is not between 0 and 15"
  "0 -5 early|frame is negative"
  "# a comment|expected a channel"
  "0 12|expected a channel"
  "0 12   |event has no text"
  "0 x12 footstep|expected a channel"
  "zero 12 footstep|expected a channel")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 line)
  list(GET parts 1 reason)
  file(WRITE ${WORK}/bad.txt "0 1 fine\n${line}\n0 2 fine\n")
  execute_process(COMMAND ${MKEVE} ${WORK}/bad.txt ${WORK}/bad.eve RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "bad.txt:2: .*${reason}")
    message(FATAL_ERROR "'${line}' was not refused at line 2 (${status}): ${err}")
  endif()
endforeach()
execute_process(COMMAND ${MKEVE} ${WORK}/missing.txt ${WORK}/x.eve RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "Failed to open")
  message(FATAL_ERROR "a missing text was not reported: ${err}")
endif()
execute_process(COMMAND ${MKEVE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "usage error not reported")
endif()
