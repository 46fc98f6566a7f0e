# Dependencies of the Windows cross-build.
#
# Debian builds its libraries for Linux only. Header-only libraries are taken through a staging folder
# of their own (never the whole /usr/include, whose Linux headers would shadow the Windows ones).
# libcurl and OpenH264 are Windows DLLs with their own headers, built from Debian's source packages by
# scripts/build-windows-deps. A game developer who ships another build of either only names the DLL
# (CORVANTA_CURL_DLL, CORVANTA_OPENH264_DLL); it ships under the kit's name all the same.
set(CORVANTA_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build-windows-deps/prefix CACHE PATH
    "Folder laid out as scripts/build-windows-deps leaves it: include/{curl,wels,httplib.h}, bin/, licenses/")
set(CORVANTA_CURL_DLL "" CACHE FILEPATH
    "The libcurl DLL to ship as corvanta-curl.dll (default: bin/libcurl.dll of CORVANTA_WINDOWS_DEPS)")
set(CORVANTA_OPENH264_DLL "" CACHE FILEPATH
    "The OpenH264 DLL to ship as corvanta-openh264.dll, of the version of the headers (default: bin/libopenh264.dll of CORVANTA_WINDOWS_DEPS)")
set(windows_deps_hint "run scripts/build-windows-deps, or see the README on bringing your own DLLs")

set(staging ${CMAKE_BINARY_DIR}/staging/include)
file(MAKE_DIRECTORY ${staging})

set(staged_headers
    "rapidjson=/usr/include/rapidjson"
    "SimpleIni.h=/usr/include/SimpleIni.h"
    "CLI=/usr/include/CLI"
    "fmt=/usr/include/fmt"
    "boost=/usr/include/boost"
    "curl=${CORVANTA_WINDOWS_DEPS}/include/curl"
    "wels=${CORVANTA_WINDOWS_DEPS}/include/wels")
if(CORVANTA_BUILD_TESTS)
    # Debian's httplib.h declares a compiled library; this is the single-header form.
    list(APPEND staged_headers "httplib.h=${CORVANTA_WINDOWS_DEPS}/include/httplib.h")
endif()
foreach(entry ${staged_headers})
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 source)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: ${windows_deps_hint}")
    endif()
    file(CREATE_LINK ${source} ${staging}/${name} SYMBOLIC)
endforeach()

# Each DLL ships, and is imported, under a name of the kit's own. Windows gives a process the module it
# has already loaded under a DLL's name, whichever folder that came from, and games load libcurl and
# OpenH264 of their own under the generic names: the kit would then run against another build (missing
# exports, another TLS backend), or the game against ours. The import library made here from the DLL's
# exports names the kit's copy, whatever name the DLL was built with.
find_program(CORVANTA_GENDEF gendef REQUIRED)
if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "the toolchain has no dlltool")
endif()
set(CORVANTA_WINDOWS_DLL_FOLDER ${CMAKE_BINARY_DIR}/windows-dlls)

function(corvanta_windows_dll target dll default_name kit_name)
    if(NOT dll)
        set(dll ${CORVANTA_WINDOWS_DEPS}/bin/${default_name})
    endif()
    if(NOT EXISTS ${dll})
        message(FATAL_ERROR "${dll} is missing: ${windows_deps_hint}")
    endif()
    set(copy ${CORVANTA_WINDOWS_DLL_FOLDER}/${kit_name})
    set(definitions ${CORVANTA_WINDOWS_DLL_FOLDER}/${kit_name}.def)
    set(import_library ${CORVANTA_WINDOWS_DLL_FOLDER}/lib${kit_name}.a)
    # Copied at configure time, which also configures again when the DLL changes.
    configure_file(${dll} ${copy} COPYONLY)
    execute_process(COMMAND ${CORVANTA_GENDEF} - ${dll}
        OUTPUT_VARIABLE exports ERROR_VARIABLE gendef_errors RESULT_VARIABLE failed)
    if(failed OR NOT exports MATCHES "\nEXPORTS\n")
        message(FATAL_ERROR "could not read the exports of ${dll}: ${gendef_errors}")
    endif()
    string(REGEX REPLACE "\nLIBRARY [^\n]*" "\nLIBRARY \"${kit_name}\"" exports "${exports}")
    file(WRITE ${definitions} "${exports}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${definitions} --dllname ${kit_name}
        --output-lib ${import_library} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not make the import library of ${dll}")
    endif()
    add_library(${target} SHARED IMPORTED)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${copy} IMPORTED_IMPLIB ${import_library})
endfunction()

corvanta_windows_dll(corvanta_windows_curl "${CORVANTA_CURL_DLL}" libcurl.dll corvanta-curl.dll)
corvanta_windows_dll(corvanta_windows_openh264 "${CORVANTA_OPENH264_DLL}" libopenh264.dll corvanta-openh264.dll)

target_include_directories(corvanta_deps SYSTEM INTERFACE ${staging})
target_compile_definitions(corvanta_deps INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00 FMT_HEADER_ONLY)
target_link_libraries(corvanta_deps INTERFACE
    corvanta_windows_curl Threads::Threads ole32 oleaut32 version netapi32 advapi32)

# Same names the Linux build uses, so targets link the same way on both platforms.
add_library(PkgConfig::OPENH264 ALIAS corvanta_windows_openh264)
add_library(fmt::fmt INTERFACE IMPORTED)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

include(windows/game-folder)
