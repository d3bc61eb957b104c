# Runs PROGRAM where no display is to be had and checks that it says so on its
# standard error and ends with status 1, rather than with Qt's abort: once with
# no display named at all, once with one named that nobody serves.
# cmake -DPROGRAM=... -DCASE=unnamed|unserved -P refuses_without_display.cmake
unset(ENV{WAYLAND_DISPLAY})
# Its words in English, whatever the machine's locale.
unset(ENV{LC_ALL})
unset(ENV{LC_MESSAGES})
set(ENV{LANG} "C")
unset(ENV{QT_QPA_PLATFORM})
if(CASE STREQUAL "unnamed")
  unset(ENV{DISPLAY})
  set(expected "^ordalis: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set\\.\n$")
else()
  # A display number no X server here answers: a socket file would be needed.
  set(ENV{DISPLAY} ":4095")
  set(expected "\nordalis: the window cannot be opened: Qt could use no display\\.\n$")
endif()
execute_process(COMMAND "${PROGRAM}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "${PROGRAM} ended with ${status}, where 1 was expected: ${err}")
endif()
if(NOT err MATCHES "${expected}")
  message(FATAL_ERROR "${PROGRAM} said:\n${err}\nexpected to match: ${expected}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} printed on its standard output:\n${out}")
endif()
