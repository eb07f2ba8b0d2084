# SPDX-License-Identifier: MIT
# The project's addresses, in this one place (the Linux packaging and the
# Windows installer); a distribution or a fork can give its own with -D.
set(GLYPH_HOMEPAGE_URL "https://github.com/glyph-leaps/glyph-leaps"
    CACHE STRING "Home page named in the metainfo, the man page and the packages")
set(GLYPH_BUGTRACKER_URL "${GLYPH_HOMEPAGE_URL}/issues"
    CACHE STRING "Where problems are reported")
