# cmake -DREADELF=... -DPROGRAM=... -DMODULE=... -P no_qt_needed.cmake
# zentyl-cli must name no Qt library among the ones it needs, so that its commands start without
# Qt; its Qt module must name Qt's, which shows the check can see one.
function(needed_libraries file out)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE text RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "readelf -d ${file} failed (${code})")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

needed_libraries(${PROGRAM} program)
needed_libraries(${MODULE} module)
if(NOT program MATCHES "libc\\.so")
  message(FATAL_ERROR "no needed libraries read from ${PROGRAM}: ${program}")
endif()
if(program MATCHES "libQt")
  message(FATAL_ERROR "${PROGRAM} needs Qt: ${program}")
endif()
if(NOT module MATCHES "libQt6SerialPort" OR NOT module MATCHES "libQt6Network")
  message(FATAL_ERROR "${MODULE} does not need the Qt port and socket libraries: ${module}")
endif()
message(STATUS "zentyl-cli needs: ${program}")
