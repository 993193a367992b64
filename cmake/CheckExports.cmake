# Compares the dynamic symbols a shared library defines with the list kept
# in the repository, and prints the difference.
#   cmake -DNM=<nm> -DLIBRARY=<file> -DLIST=<list file>
#         [-DREADELF=<readelf> -DOBJECTS=<file naming the library's objects>]
#         -P CheckExports.cmake
# The list holds one demangled name a line ("nm -D --defined-only -C" form);
# blank lines and lines starting with '#' are ignored. With OBJECTS, symbols
# the objects mark for export (default visibility) must be listed too: the
# linker would hide them silently otherwise.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)

qx_read_export_list("${LIST}" expected)

execute_process(COMMAND "${NM}" -D --defined-only -C "${LIBRARY}"
    OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result ERROR_VARIABLE nm_error)
if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}: ${nm_error}")
endif()
# Symbols the linker itself defines in every shared object.
set(toolchain_symbols _init _fini _edata _end __bss_start)
string(REPLACE ";" "\\;" nm_output "${nm_output}")
string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(actual "")
foreach(line IN LISTS nm_lines)
    # "<address> <type> <name>"; the demangled name may hold spaces.
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name IN_LIST toolchain_symbols)
            list(APPEND actual "${name}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES actual)
list(SORT actual)

# Marked for export in the objects: defined, global, default visibility;
# the standard library's instantiations and the sanitizers' markers aside.
set(marked "")
if(OBJECTS)
    file(STRINGS "${OBJECTS}" object_files)
    execute_process(COMMAND "${READELF}" -sW -C ${object_files}
        OUTPUT_VARIABLE elf_output RESULT_VARIABLE elf_result ERROR_VARIABLE elf_error)
    if(NOT elf_result EQUAL 0)
        message(FATAL_ERROR "readelf failed: ${elf_error}")
    endif()
    string(REPLACE ";" "\\;" elf_output "${elf_output}")
    string(REPLACE "\n" ";" elf_lines "${elf_output}")
    foreach(line IN LISTS elf_lines)
        if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ (FUNC|OBJECT|TLS) +(GLOBAL|WEAK|UNIQUE) +DEFAULT +[0-9]+ (.+)$")
            set(name "${CMAKE_MATCH_3}")
            if(NOT name MATCHES "^((typeinfo name|typeinfo|vtable|VTT|guard variable) for )?([^ (]+ )?(std|__gnu_cxx)::"
               AND NOT name MATCHES "^__(odr_)?asan")
                list(APPEND marked "${name}")
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES marked)
    list(SORT marked)
endif()
set(unlisted "${marked}")
if(expected AND unlisted)
    list(REMOVE_ITEM unlisted ${expected})
endif()

set(missing "${expected}")
if(actual)
    list(REMOVE_ITEM missing ${actual})
endif()
set(unexpected "${actual}")
if(expected)
    list(REMOVE_ITEM unexpected ${expected})
endif()
if(missing OR unexpected OR unlisted)
    set(report "")
    foreach(name IN LISTS unlisted)
        string(APPEND report "\n  marked for export but not listed: ${name}")
    endforeach()
    foreach(name IN LISTS missing)
        string(APPEND report "\n  listed but not exported:          ${name}")
    endforeach()
    foreach(name IN LISTS unexpected)
        string(APPEND report "\n  exported but not listed:          ${name}")
    endforeach()
    message(FATAL_ERROR "${LIBRARY} does not export what ${LIST} lists:${report}\n"
        "An entry is exported when its header marks it for export and the list holds its line "
        "(see the list's head).")
endif()
list(LENGTH actual count)
message(STATUS "${LIBRARY}: the ${count} listed symbols and no others")
