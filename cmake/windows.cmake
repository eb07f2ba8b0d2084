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

# SDL2.dll beside the exe, where Windows looks for it (and the tests under
# Wine run the exe from the build tree).
find_file(GLYPH_SDL2_DLL SDL2.dll PATHS ${SDL2_PREFIX}/bin NO_DEFAULT_PATH REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/SDL2.dll
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GLYPH_SDL2_DLL} ${CMAKE_BINARY_DIR}/SDL2.dll
    DEPENDS ${GLYPH_SDL2_DLL})
add_custom_target(sdl2_dll ALL DEPENDS ${CMAKE_BINARY_DIR}/SDL2.dll)
