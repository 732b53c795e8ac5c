# Adds every folder below the current one that has a CMakeLists.txt, in path order. Folders added
# this way never add their own subfolders, so each area can own its build file without touching
# a shared list.
function(lectoria_add_all_subdirectories)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir ${list_file} DIRECTORY)
        add_subdirectory(${dir})
    endforeach()
endfunction()
