# Dependencies of the Windows cross-build.
#
# Debian builds its libraries for Linux only. Header-only libraries are taken through a staging folder
# of their own (never the whole /usr/include, whose Linux headers would shadow the Windows ones).
# libcurl and OpenH264 are Windows DLLs with their own headers, built from Debian's source packages by
# scripts/build-windows-deps. The linker links against the DLLs themselves, so a game that ships its
# own build of either only names the DLL (CORVANTA_CURL_DLL, CORVANTA_OPENH264_DLL).
set(CORVANTA_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build-windows-deps/prefix CACHE PATH
    "Folder laid out as scripts/build-windows-deps leaves it: include/{curl,wels,httplib.h}, bin/, licenses/")
set(CORVANTA_CURL_DLL "" CACHE FILEPATH "The libcurl DLL to import (default: bin/libcurl.dll of CORVANTA_WINDOWS_DEPS)")
set(CORVANTA_OPENH264_DLL "" CACHE FILEPATH
    "The OpenH264 DLL to import, of the version of the headers (default: bin/libopenh264.dll of CORVANTA_WINDOWS_DEPS)")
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

# GNU ld reads the exports of a DLL directly; the import it records is the name the DLL was built
# with, so the DLL must ship under that name.
function(corvanta_windows_dll target dll default_name)
    if(NOT dll)
        set(dll ${CORVANTA_WINDOWS_DEPS}/bin/${default_name})
    endif()
    if(NOT EXISTS ${dll})
        message(FATAL_ERROR "${dll} is missing: ${windows_deps_hint}")
    endif()
    add_library(${target} SHARED IMPORTED)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${dll} IMPORTED_IMPLIB ${dll})
endfunction()

corvanta_windows_dll(corvanta_windows_curl "${CORVANTA_CURL_DLL}" libcurl.dll)
corvanta_windows_dll(corvanta_windows_openh264 "${CORVANTA_OPENH264_DLL}" libopenh264.dll)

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
