# The version of the sources and their date, worked out in one place for the
# build (CMakeLists.txt includes this file) and for tools/release and
# tools/package, which run it as a script and read what it prints:
#
#   cmake -P cmake/source-version.cmake
#   version=1.0.0+git20261215.7ddbce9
#   commit=7ddbce9efcd2bcea9e153dcdd51f96d9485d5564
#   commit_time=1797357600
#   source_date_epoch=1797357600
#
# The commit comes from cmake/commit.txt, where git archive writes its time,
# its hash and its description (export-subst in .gitattributes), as it does
# in the sources' archive of a release; failing that, from git, when the
# sources are the top of a git clone (not a folder inside someone else's);
# failing that, it is not known, and the version is project(VERSION) alone.
#
# The version: project(VERSION) for a commit tagged v<version>; for any other
# commit, a snapshot, named as Debian names them, after the commit's date (in
# UTC) and the first 7 digits of its hash: 1.0.0+git20261215.7ddbce9.
#
# The date every built file carries (SOURCE_DATE_EPOCH): the caller's, where
# the environment sets one; else the commit's time; else none (today).

# Sets, in the caller's scope, RADDOPPIO_VERSION, RADDOPPIO_COMMIT (the full
# hash, or empty), RADDOPPIO_COMMIT_TIME and RADDOPPIO_SOURCE_DATE_EPOCH
# (seconds since 1970, or empty) for the sources in ROOT, whose
# project(VERSION) is BASE_VERSION.
function(raddoppio_source_version root base_version)
    set(time "")
    set(hash "")
    set(description "")
    file(READ ${root}/cmake/commit.txt recorded)
    if(recorded MATCHES "^([0-9]+) ([0-9a-f]+) ?([^\n]*)")
        set(time ${CMAKE_MATCH_1})
        set(hash ${CMAKE_MATCH_2})
        set(description "${CMAKE_MATCH_3}")
    else()
        raddoppio_commit_from_git(${root} time hash description)
    endif()

    if(hash STREQUAL "" OR description STREQUAL "v${base_version}")
        set(version ${base_version})
    else()
        raddoppio_utc_date(${time} "%Y%m%d" day)
        string(SUBSTRING ${hash} 0 7 short_hash)
        set(version "${base_version}+git${day}.${short_hash}")
    endif()

    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
            message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}',"
                                " not a number of seconds since 1970")
        endif()
        set(epoch $ENV{SOURCE_DATE_EPOCH})
    else()
        set(epoch ${time})
    endif()

    set(RADDOPPIO_VERSION ${version} PARENT_SCOPE)
    set(RADDOPPIO_COMMIT ${hash} PARENT_SCOPE)
    set(RADDOPPIO_COMMIT_TIME ${time} PARENT_SCOPE)
    set(RADDOPPIO_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()

# The time, hash and description of the commit checked out in ROOT, as
# cmake/commit.txt would hold them; empty where ROOT is not the top of a
# git clone. The description is git describe's, with the same options as in
# cmake/commit.txt.
function(raddoppio_commit_from_git root time_var hash_var description_var)
    set(${time_var} "" PARENT_SCOPE)
    set(${hash_var} "" PARENT_SCOPE)
    set(${description_var} "" PARENT_SCOPE)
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
           "source_date_epoch=${RADDOPPIO_SOURCE_DATE_EPOCH}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
endif()
