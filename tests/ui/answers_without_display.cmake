# Runs PROGRAM OPTION with no display to be found and checks that it answers on
# its standard output and succeeds: the answer must come before Qt looks for one.
# cmake -DPROGRAM=... -DOPTION=--help|--version -DVERSION=x.y.z -P answers_without_display.cmake
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
# Its words in English, whatever the machine's locale.
unset(ENV{LC_ALL})
unset(ENV{LC_MESSAGES})
set(ENV{LANG} "C")
set(ENV{QT_QPA_PLATFORM} "xcb")
execute_process(COMMAND "${PROGRAM}" "${OPTION}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ${OPTION} ended with ${status}: ${err}")
endif()
if(OPTION STREQUAL "--version")
  set(expected "^ordalis ${VERSION}\n$")
else()
  set(expected "^usage: ordalis ")
endif()
if(NOT out MATCHES "${expected}")
  message(FATAL_ERROR "${PROGRAM} ${OPTION} printed:\n${out}\nexpected to match: ${expected}")
endif()
