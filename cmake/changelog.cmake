# SPDX-License-Identifier: MIT
# CHANGELOG.md is the one source of the release notes: the metainfo's
# <releases> and the Debian changelog are made from it. Its entries are
#
#   ## VERSION (YYYY-MM-DD)
#
#   Paragraph text.
#
#   - an item, whose following lines
#     are indented by two spaces
#
# newest first; anything above the first entry is the file's title.

# The date of VERSION's entry, or an error naming the file when it has none.
function(glyph_release_date changelog version out)
    file(STRINGS "${changelog}" heading REGEX "^## ${version} \\(")
    if(NOT heading MATCHES "^## [^ ]+ \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
        message(FATAL_ERROR "${changelog} has no entry \"## ${version} (YYYY-MM-DD)\" for this version")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# YYYY-MM-DD as the RFC 5322 date of a Debian changelog's trailer line.
function(glyph_rfc_date iso out)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" ok "${iso}")
    set(year "${CMAKE_MATCH_1}")
    math(EXPR y "${CMAKE_MATCH_1}")
    math(EXPR m "${CMAKE_MATCH_2}")
    math(EXPR d "${CMAKE_MATCH_3}")
    # Sakamoto's day of the week (0 is Sunday).
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR i "${m} - 1")
    list(GET offsets ${i} offset)
    if(m LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
    set(days Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET days ${weekday} day)
    list(GET months ${i} month)
    set(${out} "${day}, ${d} ${month} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The whole changelog in STYLE: "metainfo" (the <release> elements, indented
# for the <releases> of the metainfo) or "debian" (signed by CONTACT).
function(glyph_format_changelog changelog style contact out)
    file(READ "${changelog}" text)
    # One list element a line; the semicolons and brackets of the text are
    # kept aside meanwhile, since a CMake list would take them as its own
    # (a CHANGELOG.md that holds a placeholder itself is not expected).
    string(REPLACE ";" "@glyph-semicolon@" text "${text}")
    string(REPLACE "[" "@glyph-open@" text "${text}")
    string(REPLACE "]" "@glyph-close@" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    list(APPEND lines "## end (0000-00-00)")

    set(result "")
    set(version "")
    set(block "")     # the paragraph or item being read
    set(blockKind "") # p or li
    set(body "")      # the entry's blocks, formatted
    foreach(line IN LISTS lines)
        set(flush FALSE)
        if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$" OR line STREQUAL "" OR line MATCHES "^- ")
            set(flush TRUE)
        elseif(NOT line MATCHES "^  " AND blockKind STREQUAL "li")
            set(flush TRUE)
        endif()
        if(flush AND NOT block STREQUAL "")
            if(style STREQUAL "metainfo")
                string(REPLACE "`" "" block "${block}")
                string(REPLACE "&" "&amp;" block "${block}")
                string(REPLACE "<" "&lt;" block "${block}")
                string(REPLACE ">" "&gt;" block "${block}")
                if(blockKind STREQUAL "li")
                    # AppStream's style: list items do not end in a full stop.
                    string(REGEX REPLACE "\\.$" "" block "${block}")
                    if(NOT inList)
                        string(APPEND body "        <ul>\n")
                        set(inList TRUE)
                    endif()
                    string(APPEND body "          <li>${block}</li>\n")
                else()
                    if(inList)
                        string(APPEND body "        </ul>\n")
                        set(inList FALSE)
                    endif()
                    string(APPEND body "        <p>${block}</p>\n")
                endif()
            else()
                string(APPEND body "${block}\n")
            endif()
            set(block "")
            set(blockKind "")
        endif()

        if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
            set(nextVersion "${CMAKE_MATCH_1}")
            set(nextDate "${CMAKE_MATCH_2}")
            if(NOT version STREQUAL "")
                if(style STREQUAL "metainfo")
                    if(inList)
                        string(APPEND body "        </ul>\n")
                    endif()
                    string(APPEND result "    <release version=\"${version}\" date=\"${date}\">\n"
                        "      <description>\n${body}      </description>\n    </release>\n")
                else()
                    glyph_rfc_date("${date}" rfcDate)
                    string(APPEND result "glyph-leaps (${version}) unstable; urgency=medium\n\n"
                        "${body}\n -- ${contact}  ${rfcDate}\n")
                    if(NOT nextVersion STREQUAL "end")
                        string(APPEND result "\n")
                    endif()
                endif()
            endif()
            set(version "${nextVersion}")
            set(date "${nextDate}")
            set(body "")
            set(inList FALSE)
        elseif(version STREQUAL "" OR line STREQUAL "")
            # the title, and the blank lines between blocks
        elseif(line MATCHES "^- (.*)")
            set(blockKind li)
            set(block "${CMAKE_MATCH_1}")
            if(style STREQUAL "debian")
                set(block "  * ${block}")
            endif()
        elseif(blockKind STREQUAL "li")
            string(REGEX REPLACE "^  " "" line "${line}")
            if(style STREQUAL "debian")
                string(APPEND block "\n    ${line}")
            else()
                string(APPEND block " ${line}")
            endif()
        else()
            set(blockKind p)
            if(style STREQUAL "debian")
                if(block STREQUAL "")
                    set(block "  ${line}")
                else()
                    string(APPEND block "\n  ${line}")
                endif()
            elseif(block STREQUAL "")
                set(block "${line}")
            else()
                string(APPEND block " ${line}")
            endif()
        endif()
    endforeach()
    string(REPLACE "@glyph-semicolon@" ";" result "${result}")
    string(REPLACE "@glyph-open@" "[" result "${result}")
    string(REPLACE "@glyph-close@" "]" result "${result}")
    string(REGEX REPLACE "\n$" "" result "${result}")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()
