# Compresses IN into OUT as Debian wants documentation: best compression, no
# name or time stamp, so that the same input gives the same bytes.
# Usage: cmake -DIN=file -DOUT=file.gz -P Gzip.cmake
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${IN}: ${failed}")
endif()
