# Runs ordalis-exif on one sample photo, from the photo's folder of the samples so
# that the header line holds the same relative path everywhere, and compares its
# output byte for byte with the expected file. Without the sample photos it says
# so, and ctest reports a skip. The output goes through a file, ACTUAL: CMake
# drops the NUL bytes of an output it holds in a variable.
#   cmake -DTOOL=... -DSAMPLES=... -DPHOTO=... -DEXPECTED=... -DACTUAL=... -P compare.cmake
if(NOT EXISTS "${SAMPLES}/${PHOTO}")
  message("no sample photos in ${SAMPLES} (shared corpus absent): skipped")
  return()
endif()
execute_process(COMMAND "${TOOL}" "${PHOTO}"
  WORKING_DIRECTORY "${SAMPLES}"
  OUTPUT_FILE "${ACTUAL}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ordalis-exif ${PHOTO} exited with ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${ACTUAL}" "${EXPECTED}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  file(READ "${ACTUAL}" actual HEX)
  message(FATAL_ERROR "ordalis-exif ${PHOTO} differs from ${EXPECTED} (its output is in ${ACTUAL}), in hex:\n${actual}")
endif()
