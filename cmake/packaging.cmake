# SPDX-License-Identifier: MIT
# What a desktop and a distribution need beside the program: the desktop entry,
# the AppStream metainfo, the icon, the man page, and a Debian package through
# CPack. Included from the top-level CMakeLists.txt after the program and the
# icons are defined (GLYPH_ICON_DIR, GLYPH_ICON_SIZES).

include(${CMAKE_CURRENT_LIST_DIR}/addresses.cmake)
set(GLYPH_SCREENSHOT_URL
    "https://raw.githubusercontent.com/glyph-leaps/glyph-leaps/v${PROJECT_VERSION}/docs/screenshots"
    CACHE STRING "Folder of the published docs/screenshots pictures")
set(GLYPH_CONTACT_EMAIL "glyph-leaps@example.org"
    CACHE STRING "Address for the metainfo's update contact and the package's maintainer (a placeholder: give your own)")
# Debian keeps games in /usr/games (and so in section games); a distribution
# or a Flatpak that keeps them with the other programs sets this to bin.
set(GLYPH_INSTALL_GAMESDIR "games" CACHE STRING "Where the program is installed, under the prefix")

set(GLYPH_APP_ID io.github.glyph_leaps.GlyphLeaps)

# The version comes from project(); its release day and every release's
# notes from CHANGELOG.md, which must have an entry for it.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set(GLYPH_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLYPH_CHANGELOG})
glyph_release_date(${GLYPH_CHANGELOG} ${PROJECT_VERSION} GLYPH_RELEASE_DATE)
glyph_format_changelog(${GLYPH_CHANGELOG} metainfo "" GLYPH_METAINFO_RELEASES)

configure_file(${PROJECT_SOURCE_DIR}/data/${GLYPH_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/data/${GLYPH_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/glyph-leaps.6.in
    ${PROJECT_BINARY_DIR}/data/glyph-leaps.6 @ONLY)

install(TARGETS glyph-leaps RUNTIME DESTINATION ${GLYPH_INSTALL_GAMESDIR})
foreach(size IN LISTS GLYPH_ICON_SIZES)
    install(FILES ${GLYPH_ICON_DIR}/${size}x${size}/apps/glyph-leaps.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${GLYPH_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/${GLYPH_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/data/${GLYPH_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/data/glyph-leaps.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# cpack -G DEB: glyph-leaps_<version>_<arch>.deb. The Debian files (the
# copyright file, the compressed changelog and man page) are added to the
# package's staging tree only, by cmake/debian_files.cmake.
set(CPACK_PACKAGE_NAME glyph-leaps)
set(CPACK_PACKAGE_VENDOR "The GLYPH-LEAPS developers")
set(CPACK_PACKAGE_CONTACT "The GLYPH-LEAPS developers <${GLYPH_CONTACT_EMAIL}>"
    CACHE STRING "Maintainer of the package (a placeholder address: give your own)")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: jump over the pyramid and fill every block")
set(CPACK_PACKAGE_DESCRIPTION
    "An arcade game on a small IBM PC of its own, with CGA graphics, PC-speaker
tunes and an 18.2 Hz clock. The archaeologist Dustin Pickax jumps from block
to block of an isometric pyramid, filling their tops, while the ghost and the
cobra hunt him. Urns, magic carpets and a scorpion come on the way; the best
score is kept between games. It plays with the keyboard or a game controller,
and a game can be recorded and played back exactly.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${GLYPH_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
# The source tarball: the tree without git's files (a worktree has a .git
# file), build folders, the web test's npm packages or an editor's leftovers.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build[^/]*/" "/out/" "/node_modules/" "\\\\.swp$")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(GLYPH_DEBIAN_FILES_SCRIPT ${PROJECT_BINARY_DIR}/debian_files.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake.in ${GLYPH_DEBIAN_FILES_SCRIPT} @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${GLYPH_DEBIAN_FILES_SCRIPT})
set(CPACK_GLYPH_MANUAL man6/glyph-leaps.6)
# The window's hall client is a package of its own (below), which the game's
# recommends: a player who never sets a hall needs none of the HTTP and TLS
# libraries it brings, so the game's package holds only the game's files.
if(GLYPH_HALL_CLIENT)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS glyph-leaps-hall-client)
endif()
# Only the Debian package is laid out under /usr; the source tarball keeps the
# tree as it is (CPack reads this file once it knows the generator).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)
include(CPack)
# cpack --config BUILD/CPackHallConfig.cmake: the hall's own package,
# glyph-leaps-hall, of the install's hall component.
if(TARGET glyph-leaps-hall)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_hall_config.cmake.in
        ${PROJECT_BINARY_DIR}/CPackHallConfig.cmake @ONLY)
endif()
# cpack --config BUILD/CPackHallClientConfig.cmake: glyph-leaps-hall-client,
# the module the window loads when a hall is set.
if(GLYPH_HALL_CLIENT)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_hall_client_config.cmake.in
        ${PROJECT_BINARY_DIR}/CPackHallClientConfig.cmake @ONLY)
endif()
