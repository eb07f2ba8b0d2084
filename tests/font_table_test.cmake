# SPDX-License-Identifier: MIT
# Makes the font table from its listing and compares it with the one compiled in.
get_filename_component(outDir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${outDir}")
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${LISTING}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "make_font_table.py failed on ${LISTING}")
endif()
file(READ "${OUT}" made)
file(READ "${TABLE}" kept)
if(NOT made STREQUAL kept)
    message(FATAL_ERROR "${TABLE} is not what ${LISTING} makes (see ${OUT})")
endif()
