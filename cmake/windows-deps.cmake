# Dependencies of the Windows cross-build.
#
# Debian builds its libraries for Linux only. Header-only libraries and the headers of the others are
# taken through a staging folder of their own (never the whole /usr/include, whose Linux headers would
# shadow the Windows ones), and libcurl and OpenH264 are linked through import libraries made with
# dlltool from the functions we call: the game ships those DLLs beside ours.
set(staging ${CMAKE_BINARY_DIR}/staging/include)
file(MAKE_DIRECTORY ${staging})

set(staged_headers
    "rapidjson=/usr/include/rapidjson"
    "SimpleIni.h=/usr/include/SimpleIni.h"
    "CLI=/usr/include/CLI"
    "fmt=/usr/include/fmt"
    "wels=/usr/include/wels"
    "boost=/usr/include/boost"
    "curl=/usr/include/x86_64-linux-gnu/curl")
foreach(entry ${staged_headers})
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 source)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK ${source} ${staging}/${name} SYMBOLIC)
endforeach()

function(corvanta_import_library target dll def)
    set(import ${CMAKE_BINARY_DIR}/staging/lib/lib${target}.dll.a)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/staging/lib)
    execute_process(COMMAND ${CMAKE_DLLTOOL} -d ${def} -D ${dll} -l ${import} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dlltool could not make ${import}")
    endif()
    add_library(corvanta_import_${target} UNKNOWN IMPORTED)
    set_target_properties(corvanta_import_${target} PROPERTIES IMPORTED_LOCATION ${import})
endfunction()

corvanta_import_library(curl libcurl-x64.dll ${CMAKE_CURRENT_LIST_DIR}/windows/libcurl.def)
corvanta_import_library(openh264 openh264-2.3.1-win64.dll ${CMAKE_CURRENT_LIST_DIR}/windows/openh264.def)

target_include_directories(corvanta_deps SYSTEM INTERFACE ${staging})
target_compile_definitions(corvanta_deps INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00 FMT_HEADER_ONLY)
target_link_libraries(corvanta_deps INTERFACE
    corvanta_import_curl Threads::Threads ole32 oleaut32 version netapi32 advapi32)

# Same names the Linux build uses, so targets link the same way on both platforms.
add_library(PkgConfig::OPENH264 ALIAS corvanta_import_openh264)
add_library(fmt::fmt INTERFACE IMPORTED)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
