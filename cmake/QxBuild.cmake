# Project-wide compiler settings and helpers for tests and benchmarks.

add_compile_options(-Wall -Wextra)

# CI builds with warnings as errors, so that no warning comes back unseen.
# GCC 12 misreads the standard library's inlined vector copies as overflows
# in optimised builds without AddressSanitizer; that one stays a warning.
option(QXT72_WERROR "Treat compiler warnings as errors" OFF)
if(QXT72_WERROR)
    add_compile_options(-Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-error=stringop-overflow)
    endif()
endif()

if(QXT72_SANITIZE AND QXT72_TSAN)
    message(FATAL_ERROR "QXT72_SANITIZE and QXT72_TSAN cannot be combined")
endif()
# Sanitizer builds compile at -O1 with line tables only: the sanitizers are
# meant for -O1, their reports still name file and line, and it halves the
# compile time of the test builds, which is most of CI's time.
if(QXT72_SANITIZE OR QXT72_TSAN)
    foreach(lang C CXX)
        set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    endforeach()
endif()
# Test builds compile each target's sources in batches of eight: the
# headers (Qt's above all) and their inline code are parsed and instrumented
# once a batch instead of once a file, which cuts a cold build to about a
# third. Names at file scope must therefore differ across a target's files.
option(QXT72_UNITY "Compile each target's sources in batches (faster cold builds)" OFF)
if(QXT72_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    # A test fixture in a file's anonymous namespace is no fault when the
    # file is part of a batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-subobject-linkage)
    endif()
endif()
if(QXT72_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(QXT72_SANITIZE)
    # GCC leaves a float converted out of an integer's range out of
    # "undefined"; an infinite slope once reached a corner that way.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                        -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The fuzz build (clang only, its own build folder): every object carries the
# fuzzer's coverage counters and both sanitizers; only the fuzz targets link
# the fuzzer's main (fuzz/CMakeLists.txt).
option(QXT72_FUZZ "Build the libFuzzer targets of fuzz/ (clang)" OFF)
if(QXT72_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QXT72_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The test programs that hold tests labelled "threads"; the ThreadSanitizer
# build (scripts/test-tsan.sh) builds only these.
if(QXT72_BUILD_TESTS)
    add_custom_target(qx_threads_tests)
endif()

# qx_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#              [THREADS <GoogleTest filter>])
# One GoogleTest executable, registered with CTest test by test. THREADS
# names the tests that run threads of the code under test ("*" for all):
# they carry the CTest label "threads", and the program joins
# qx_threads_tests.
function(qx_add_gtest name)
    if(NOT QXT72_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "THREADS" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # CI's compile time went mostly to the test files. In the sanitizer
    # builds a test program is unoptimised (optimising GoogleTest's macro
    # expansions was most of it), and GoogleTest's headers, about 3.5 s of
    # every file, are parsed once per program. Code under test compiled into
    # a test program keeps its -O1 and does without the header, which GCC
    # would refuse under other flags. Batched builds parse the headers once
    # a batch already, and most programs have only one or two batches.
    if(NOT QXT72_UNITY)
        target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    if(QXT72_SANITIZE OR QXT72_TSAN)
        target_compile_options(${name} PRIVATE -O0)
    endif()
    foreach(source IN LISTS ARG_SOURCES)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
            OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
        if(NOT path MATCHES "(^|/)tests/")
            set_property(SOURCE ${source} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
            if(QXT72_SANITIZE OR QXT72_TSAN)
                set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -O1)
            endif()
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # ThreadSanitizer runs the engine's whole batches many times slower; on a
    # busy machine they outgrew the limit the other builds keep.
    if(QXT72_TSAN)
        set(props TIMEOUT 600)
    else()
        set(props TIMEOUT 300)
    endif()
    if(NOT ARG_THREADS)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS PROPERTIES ${props})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_THREADS}"
            TEST_LIST ${name}_TESTS PROPERTIES ${props} LABELS threads)
        if(NOT ARG_THREADS STREQUAL "*")
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_THREADS}"
                TEST_LIST ${name}_OTHER_TESTS PROPERTIES ${props})
        endif()
        add_dependencies(qx_threads_tests ${name})
    endif()
    if(ARG_ENV)
        _qx_test_environment(${name} "${ARG_ENV}")
    endif()
endfunction()

# The discovery passes its PROPERTIES through several command lines and
# splits a list value on the way, so ENVIRONMENT would keep only its first
# variable: the variables are set instead by a script CTest reads after the
# discovered tests, on the lists the discovery names them in.
function(_qx_test_environment name variables)
    foreach(variable IN LISTS variables)
        if(variable MATCHES "\\]==\\]")
            message(FATAL_ERROR "qx_add_gtest(${name}): ENV ${variable} cannot be written")
        endif()
    endforeach()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
    file(WRITE "${script}"
        "foreach(list ${name}_TESTS ${name}_OTHER_TESTS)\n"
        "    if(\${list})\n"
        "        set_tests_properties(\${\${list}} PROPERTIES ENVIRONMENT [==[${variables}]==])\n"
        "    endif()\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# qx_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# Benchmark executables land in <build>/bench so scripts/bench.sh finds them.
function(qx_add_bench name)
    if(NOT QXT72_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)

# qx_export_list(<target> <list file> [OBJECTS_OF <targets...>])
# The shared library or module <target> exports exactly the symbols of the
# list kept beside its sources (one demangled name a line, as
# "nm -D --defined-only -C" prints it; '#' starts a comment line): the linker
# hides every other symbol, including the standard library's template
# instantiations, and the test <target>.exports compares what the built file
# exports with the list. An entry must also be marked for export in code,
# since symbols hidden when compiled stay hidden; with OBJECTS_OF the test
# also names every symbol those targets' objects mark but the list lacks.
function(qx_export_list target list)
    cmake_parse_arguments(ARG "" "" "OBJECTS_OF" ${ARGN})
    get_filename_component(list "${list}" ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
    qx_read_export_list("${list}" names)
    set(c_names "")
    set(cxx_names "")
    foreach(line IN LISTS names)
        # Demangled C++ names hold scopes, argument lists or "vtable for".
        if(line MATCHES "[:( ]")
            string(APPEND cxx_names "      \"${line}\";\n")
        else()
            string(APPEND c_names "    ${line};\n")
        endif()
    endforeach()
    set(content "{\n  global:\n${c_names}")
    if(cxx_names)
        string(APPEND content "    extern \"C++\" {\n${cxx_names}    };\n")
    endif()
    string(APPEND content "  local: *;\n};\n")
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
    file(CONFIGURE OUTPUT "${script}" CONTENT "${content}" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
    if(QXT72_BUILD_TESTS)
        set(objects_args "")
        if(ARG_OBJECTS_OF)
            set(objects "")
            foreach(owner IN LISTS ARG_OBJECTS_OF)
                string(APPEND objects "$<JOIN:$<TARGET_OBJECTS:${owner}>,\n>\n")
            endforeach()
            set(objects_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.objects")
            file(GENERATE OUTPUT "${objects_file}" CONTENT "${objects}")
            set(objects_args -DREADELF=${CMAKE_READELF} -DOBJECTS=${objects_file})
        endif()
        add_test(NAME ${target}.exports
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}> -DLIST=${list}
                    ${objects_args} -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    endif()
endfunction()
