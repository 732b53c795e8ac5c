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

# lectoria_add_library(<name> SOURCES <files...> [PUBLIC_LIBS <targets...>] [PRIVATE_LIBS <targets...>])
#
# The static library of one folder of src/. Its headers (the .h files of the folder and of the folders
# below it that have no build file of their own) are included as "<path below src>/<Header>.h", and
# only by targets that link the library: each library gets an include folder of its own in the build
# tree, holding one forwarding header per header, so a missing link fails the build. PUBLIC_LIBS are
# the libraries the headers include; PRIVATE_LIBS those only the sources use. With
# LECTORIA_CHECK_HEADERS, every header is also compiled alone (target <name>_headers).
function(lectoria_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES)
        message(FATAL_ERROR "lectoria_add_library(${name} SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})

    set(src_root ${PROJECT_SOURCE_DIR}/src)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${src_root} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(headers "")
    foreach(header IN LISTS found)
        # A folder below with a build file of its own is another library.
        get_filename_component(dir ${src_root}/${header} DIRECTORY)
        set(own TRUE)
        while(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
            if(EXISTS ${dir}/CMakeLists.txt)
                set(own FALSE)
                break()
            endif()
            get_filename_component(dir ${dir} DIRECTORY)
        endwhile()
        if(own)
            list(APPEND headers ${header})
        endif()
    endforeach()

    set(include_root ${CMAKE_BINARY_DIR}/include/${name})
    file(GLOB_RECURSE staged RELATIVE ${include_root} ${include_root}/*.h)
    foreach(header IN LISTS staged)
        if(NOT header IN_LIST headers)
            file(REMOVE ${include_root}/${header})
        endif()
    endforeach()
    foreach(header IN LISTS headers)
        _lectoria_write_if_changed(${include_root}/${header} "#include \"${src_root}/${header}\"\n")
    endforeach()
    target_include_directories(${name} PUBLIC ${include_root})

    if(LECTORIA_CHECK_HEADERS AND headers)
        set(units "")
        foreach(header IN LISTS headers)
            set(unit ${CMAKE_BINARY_DIR}/header-check/${name}/${header}.cpp)
            _lectoria_write_if_changed(${unit} "#include \"${header}\"\n")
            list(APPEND units ${unit})
        endforeach()
        # Each header is its own translation unit, never batched and without the shared precompiled
        # header, which would supply what a header forgot to include.
        add_library(${name}_headers OBJECT ${units})
        set_target_properties(${name}_headers PROPERTIES AUTOMOC OFF UNITY_BUILD OFF
            LECTORIA_PRECOMPILED_HEADERS OFF)
        target_link_libraries(${name}_headers PRIVATE ${name})
        lectoria_header_check_settings(${name}_headers)
    endif()
endfunction()

# Writes `content` to `path` unless it holds it already, so that a new configure rebuilds nothing.
function(_lectoria_write_if_changed path content)
    if(EXISTS ${path})
        file(READ ${path} current)
        if(current STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${path} "${content}")
endfunction()
