# The folder a game developer copies: the kit, its helper, the sample game, every DLL they import that
# Windows does not provide, and the licences of those DLLs.
set(CORVANTA_WINDOWS_FOLDER ${CMAKE_BINARY_DIR}/corvanta-win64)
set(shipped_targets corvanta-core corvanta_helper sample_game)

set(shipped_files)
foreach(target ${shipped_targets})
    list(APPEND shipped_files $<TARGET_FILE:${target}> $<TARGET_RUNTIME_DLLS:${target}>)
endforeach()

# Made afresh each build, so a DLL replaced by one of another name leaves nothing behind.
add_custom_target(corvanta_windows_folder ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CORVANTA_WINDOWS_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANTA_WINDOWS_FOLDER}/licenses
    COMMAND ${CMAKE_COMMAND} -E copy ${shipped_files} ${CORVANTA_WINDOWS_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CORVANTA_WINDOWS_DEPS}/licenses ${CORVANTA_WINDOWS_FOLDER}/licenses
    COMMAND_EXPAND_LISTS
    VERBATIM)
add_dependencies(corvanta_windows_folder ${shipped_targets})
