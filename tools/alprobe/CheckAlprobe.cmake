# Runs alprobe with OpenAL Soft configurations of its own: the silent output
# named opens a device, a list of unknown outputs opens none.
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/null.conf "[general]\ndrivers = null\n")
file(WRITE ${WORK}/none.conf "[general]\ndrivers = no-such-output\n")

foreach(case "null.conf;0;OpenAL output device" "none.conf;1;no OpenAL output device")
  list(GET case 0 conf)
  list(GET case 1 expected)
  list(GET case 2 text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ALSOFT_DRIVERS ALSOFT_CONF=${WORK}/${conf} ${ALPROBE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected OR NOT out MATCHES "${text}")
    message(FATAL_ERROR "${conf}: status ${status}, expected ${expected}: ${out} ${err}")
  endif()
endforeach()

execute_process(COMMAND ${ALPROBE} extra RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "usage error not reported")
endif()
file(REMOVE_RECURSE ${WORK})
