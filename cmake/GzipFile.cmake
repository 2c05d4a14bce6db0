# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DIN=FILE -DOUT=FILE.gz -P GzipFile.cmake: FILE compressed with gzip -9 -n (the most
# compression; no name and no time in the header, so the same file makes the same bytes).
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
