# SPDX-License-Identifier: MIT
# The Windows exe's resources: the game's icon (drawn by make_icon) and its
# version information. Included from the top-level CMakeLists.txt on WIN32;
# the zip and the installer are made by tools/windows.sh package.
enable_language(RC)
set(GLYPH_RC_FILE ${PROJECT_BINARY_DIR}/data/glyph-leaps.rc)
configure_file(${PROJECT_SOURCE_DIR}/data/windows/glyph-leaps.rc.in ${GLYPH_RC_FILE} @ONLY)
set_source_files_properties(${GLYPH_RC_FILE} PROPERTIES OBJECT_DEPENDS ${GLYPH_ICO_FILE})
target_sources(glyph-leaps PRIVATE ${GLYPH_RC_FILE})
add_dependencies(glyph-leaps icons)
