# SPDX-License-Identifier: MIT
# The Windows exe's resources: the game's icon (drawn by make_icon), its
# version information and its application manifest. Included from the
# top-level CMakeLists.txt on WIN32; the zip and the installer are made by
# tools/windows.sh package, which reads the addresses from the cache.
include(${CMAKE_CURRENT_LIST_DIR}/addresses.cmake)
enable_language(RC)
set(GLYPH_MANIFEST_FILE ${PROJECT_BINARY_DIR}/data/glyph-leaps.manifest)
configure_file(${PROJECT_SOURCE_DIR}/data/windows/glyph-leaps.manifest.in ${GLYPH_MANIFEST_FILE}
    @ONLY)
set(GLYPH_RC_FILE ${PROJECT_BINARY_DIR}/data/glyph-leaps.rc)
configure_file(${PROJECT_SOURCE_DIR}/data/windows/glyph-leaps.rc.in ${GLYPH_RC_FILE} @ONLY)
set_source_files_properties(${GLYPH_RC_FILE} PROPERTIES
    OBJECT_DEPENDS "${GLYPH_ICO_FILE};${GLYPH_MANIFEST_FILE}")
target_sources(glyph-leaps PRIVATE ${GLYPH_RC_FILE})
add_dependencies(glyph-leaps icons)

# SDL2.dll and the shape files beside the exe, where Windows and the game
# look for them (the tests under Wine run the exe from the build tree).
find_file(GLYPH_SDL2_DLL SDL2.dll PATHS ${SDL2_PREFIX}/bin NO_DEFAULT_PATH REQUIRED)
set(besideExe ${CMAKE_BINARY_DIR}/SDL2.dll)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/SDL2.dll
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GLYPH_SDL2_DLL} ${CMAKE_BINARY_DIR}/SDL2.dll
    DEPENDS ${GLYPH_SDL2_DLL})
foreach(shape IN LISTS GLYPH_SHAPE_FILES)
    get_filename_component(shapeName ${shape} NAME)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${shapeName}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${shape} ${CMAKE_BINARY_DIR}/${shapeName}
        DEPENDS ${shape})
    list(APPEND besideExe ${CMAKE_BINARY_DIR}/${shapeName})
endforeach()
add_custom_target(beside_exe ALL DEPENDS ${besideExe})
add_dependencies(beside_exe shape_files)

# ld orders the exe's import table by the import libraries' whole file
# names: SDL2's, under the build folder, would sort before or after
# Windows' own as that folder is named. It is linked by its name relative
# to the folders the programs are linked in (src/ and tests/, both one
# below the build folder), the same in every build.
get_target_property(sdlLibraries PkgConfig::SDL2 INTERFACE_LINK_LIBRARIES)
file(RELATIVE_PATH sdlImport ${CMAKE_BINARY_DIR}/src ${SDL2_PREFIX}/lib/libSDL2.dll.a)
list(TRANSFORM sdlLibraries REPLACE "^.*/libSDL2\\.dll\\.a$" "-Wl,${sdlImport}")
set_target_properties(PkgConfig::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES "${sdlLibraries}")
