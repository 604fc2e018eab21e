# The version of the sources and their date, worked out in one place for the
# build (CMakeLists.txt includes this file) and for tools/release and
# tools/package, which run it as a script and read what it prints:
#
#   cmake -P cmake/source-version.cmake
#   version=1.0.0~git20261215.143005.7ddbce9
#   commit=7ddbce9efcd2bcea9e153dcdd51f96d9485d5564
#   commit_time=1797345005
#   source_date_epoch=1797345005
#   description=
#   changed=no
#
# The commit comes from cmake/commit.txt, where git archive writes its time,
# its hash and its description (export-subst in .gitattributes), as it does
# in the sources' archive of a release; failing that, from git, when the
# sources are the top of a git clone (not a folder inside someone else's);
# failing that, it is not known.
#
# Whether the sources have changes since their commit (changed=): in a
# clone, what git status shows; in the sources' archive of a release, a file
# that differs from, or is missing against, its SOURCES.sha256 (yes or no).
# Sources whose cmake/commit.txt names the commit but which hold no
# SOURCES.sha256 (a plain git archive, a forge's tarball) cannot show
# whether they were changed since git made them: changed=unknown. Sources
# that name no commit have none to differ from: changed=no.
#
# The version, named so that dpkg and apt sort them as they came (Debian's
# ~ sorts before anything, even the end, and + after):
#   1.0.0~~unknown                       sources that name no commit (a plain copy,
#                                        an archive without cmake/commit.txt
#                                        filled in): never the release's name, and
#                                        below every other (its second ~ sorts
#                                        before the g of ~git), so that a package
#                                        of them never keeps apt from a snapshot
#   1.0.0~git20261215.143005.7ddbce9     a commit before the tag: no v1.0.0 on it or
#                                        before it; after the commit's date and
#                                        time (UTC) and the first 7 digits of its
#                                        hash, so that two of one day sort by time
#   1.0.0                                the commit tagged v1.0.0, where 1.0.0 is
#                                        project(VERSION)
#   1.0.0+git20261216.101500.0a1b2c3     a commit after it: the nearest tag before
#                                        it (git describe's) is v1.0.0
# and +dirty after any of the last three for sources that are not known to
# be their commit's (changed=yes or unknown): a name that sorts after the
# commit's own and before the next commit's, and is never taken for either.
#
# The date every built file carries (SOURCE_DATE_EPOCH): the caller's, where
# the environment sets one; else the commit's time; else, for sources that
# name no commit, 1980-01-01 00:00 UTC (the earliest a ZIP can hold), which
# a rebuild gives again, as today would not.

# The date of sources that name no commit.
set(RADDOPPIO_UNKNOWN_DATE 315532800)

# Sets, in the caller's scope, RADDOPPIO_VERSION, RADDOPPIO_COMMIT (the full
# hash, or empty), RADDOPPIO_COMMIT_TIME, RADDOPPIO_SOURCE_DATE_EPOCH
# (seconds since 1970), RADDOPPIO_DESCRIPTION (what of git describe's the
# version depends on: v<version> for the tagged commit, v<version>-N-gHASH
# for one after it, else empty) and RADDOPPIO_CHANGED (yes, no or unknown,
# as above) for the sources in ROOT, whose project(VERSION) is BASE_VERSION.
function(raddoppio_source_version root base_version)
    set(time "")
    set(hash "")
    set(description "")
    set(changed no)
    file(READ ${root}/cmake/commit.txt recorded)
    if(recorded MATCHES "^([0-9]+) ([0-9a-f]+) ?([^\n]*)")
        set(time ${CMAKE_MATCH_1})
        set(hash ${CMAKE_MATCH_2})
        set(description "${CMAKE_MATCH_3}")
        raddoppio_archive_changed(${root} changed)
    else()
        raddoppio_commit_from_git(${root} time hash description changed)
    endif()

    string(REPLACE "." "\\." base_pattern ${base_version})
    if(hash STREQUAL "")
        set(version "${base_version}~~unknown")
        set(description "")
        set(changed no)
    elseif(description STREQUAL "v${base_version}")
        set(version ${base_version})
    else()
        raddoppio_utc_date(${time} "%Y%m%d.%H%M%S" when)
        string(SUBSTRING ${hash} 0 7 short_hash)
        if(description MATCHES "^v${base_pattern}-[0-9]+-g[0-9a-f]+$")
            set(version "${base_version}+git${when}.${short_hash}")
        else()
            set(version "${base_version}~git${when}.${short_hash}")
            set(description "")
        endif()
    endif()
    if(NOT changed STREQUAL "no")
        string(APPEND version "+dirty")
    endif()

    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
            message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}',"
                                " not a number of seconds since 1970")
        endif()
        set(epoch $ENV{SOURCE_DATE_EPOCH})
    elseif(time STREQUAL "")
        set(epoch ${RADDOPPIO_UNKNOWN_DATE})
    else()
        set(epoch ${time})
    endif()

    set(RADDOPPIO_VERSION ${version} PARENT_SCOPE)
    set(RADDOPPIO_COMMIT ${hash} PARENT_SCOPE)
    set(RADDOPPIO_COMMIT_TIME ${time} PARENT_SCOPE)
    set(RADDOPPIO_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
    set(RADDOPPIO_DESCRIPTION "${description}" PARENT_SCOPE)
    set(RADDOPPIO_CHANGED ${changed} PARENT_SCOPE)
endfunction()

# Whether the unpacked sources' archive of a release in ROOT has a file that
# differs from, or is missing against, its SOURCES.sha256: yes or no; unknown
# where it has none (git archive makes none), since nothing then tells.
function(raddoppio_archive_changed root out_var)
    set(${out_var} no PARENT_SCOPE)
    if(NOT EXISTS ${root}/SOURCES.sha256)
        set(${out_var} unknown PARENT_SCOPE)
        return()
    endif()
    file(STRINGS ${root}/SOURCES.sha256 listed)
    foreach(line IN LISTS listed)
        if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
            continue()
        endif()
        set(expected ${CMAKE_MATCH_1})
        set(path "${root}/${CMAKE_MATCH_2}")
        set(actual "")
        if(EXISTS "${path}")
            file(SHA256 "${path}" actual)
        endif()
        if(NOT actual STREQUAL expected)
            set(${out_var} yes PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# The time, hash and description of the commit checked out in ROOT, as
# cmake/commit.txt would hold them, and whether the tree has changes (yes or
# no); empty where ROOT is not the top of a git clone. The description is
# git describe's, with the same options as in cmake/commit.txt.
function(raddoppio_commit_from_git root time_var hash_var description_var changed_var)
    set(${time_var} "" PARENT_SCOPE)
    set(${hash_var} "" PARENT_SCOPE)
    set(${description_var} "" PARENT_SCOPE)
    set(${changed_var} no PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        return()
    endif()
    execute_process(
        COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
        WORKING_DIRECTORY ${root}
        OUTPUT_VARIABLE top
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${root}" root)
    if(top STREQUAL "" OR NOT top STREQUAL root)
        return()
    endif()
    execute_process(
        COMMAND ${GIT_EXECUTABLE} log -1 "--format=%ct %H"
        WORKING_DIRECTORY ${root}
        OUTPUT_VARIABLE commit
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT commit MATCHES "^([0-9]+) ([0-9a-f]+)$")
        return()
    endif()
    set(${time_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${hash_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} describe --tags --match=v[0-9]* --abbrev=40 HEAD
        WORKING_DIRECTORY ${root}
        OUTPUT_VARIABLE description
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(${description_var} "${description}" PARENT_SCOPE)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} status --porcelain
        WORKING_DIRECTORY ${root}
        OUTPUT_VARIABLE changes
        ERROR_QUIET)
    if(NOT changes STREQUAL "")
        set(${changed_var} yes PARENT_SCOPE)
    endif()
endfunction()

# Formats the time SECONDS (since 1970) in UTC with string(TIMESTAMP)'s
# FORMAT, which formats only the present or SOURCE_DATE_EPOCH.
function(raddoppio_utc_date seconds format out_var)
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP date "${format}" UTC)
    if(saved STREQUAL "")
        unset(ENV{SOURCE_DATE_EPOCH})
    else()
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    endif()
    set(${out_var} ${date} PARENT_SCOPE)
endfunction()

# Run as a script: the values for the sources this file belongs to, one
# NAME=VALUE a line.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
    file(STRINGS ${root}/CMakeLists.txt base_version REGEX "^ *VERSION [0-9.]+$" LIMIT_COUNT 1)
    string(REGEX REPLACE "^ *VERSION " "" base_version "${base_version}")
    raddoppio_source_version(${root} ${base_version})
    string(CONCAT lines "version=${RADDOPPIO_VERSION}\n" "commit=${RADDOPPIO_COMMIT}\n"
           "commit_time=${RADDOPPIO_COMMIT_TIME}\n"
           "source_date_epoch=${RADDOPPIO_SOURCE_DATE_EPOCH}\n"
           "description=${RADDOPPIO_DESCRIPTION}\n" "changed=${RADDOPPIO_CHANGED}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
endif()
