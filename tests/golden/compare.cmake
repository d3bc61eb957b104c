# Runs ordalis-exif on one sample photo, from the photo's folder of the samples so
# that the header line holds the same relative path everywhere, and compares its
# output byte for byte with the expected file. Without the sample photos it says
# so, and ctest reports a skip.
#   cmake -DTOOL=... -DSAMPLES=... -DPHOTO=... -DEXPECTED=... -P compare.cmake
if(NOT EXISTS "${SAMPLES}/${PHOTO}")
  message("no sample photos in ${SAMPLES} (shared corpus absent): skipped")
  return()
endif()
execute_process(COMMAND "${TOOL}" "${PHOTO}"
  WORKING_DIRECTORY "${SAMPLES}"
  OUTPUT_VARIABLE actual
  RESULT_VARIABLE status)
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ordalis-exif ${PHOTO} exited with ${status}")
endif()
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "ordalis-exif ${PHOTO} differs from ${EXPECTED}:\n${actual}")
endif()
