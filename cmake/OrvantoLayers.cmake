# orvanto_layer(<target> <folder> [USES <libraries>...] [FORMS <.ui files>...]
#               [EXCLUDE <sources>...])
#
# One static library of the program from the sources of one folder (not its
# subfolders), linked to the libraries it may use.
#
# Our sources include each other by their path from the source root
# ("conversion/RunOutcome.h"). A library does not get the source root as its
# include path: it gets a folder of its own under the build folder that holds
# links to its folder's headers, and only them, under the same paths. A
# library thus sees its own headers and those of the libraries it links, and a
# header of any other folder is not found: an include against the direction
# fails to compile.
function(orvanto_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES;FORMS;EXCLUDE")
    set(dir ${CMAKE_SOURCE_DIR}/${folder})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    foreach(excluded ${arg_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${excluded})
    endforeach()
    list(TRANSFORM arg_FORMS PREPEND ${CMAKE_SOURCE_DIR}/)
    add_library(${target} STATIC ${sources} ${arg_FORMS})

    # Made afresh at every configuration, so that a removed header is gone.
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})

    target_link_libraries(${target} PUBLIC ${arg_USES} PRIVATE orvanto_warnings)
    # The forms' generated headers are part of the interface of the classes
    # that hold them.
    if(arg_FORMS)
        target_include_directories(${target} PUBLIC
            ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
    endif()
endfunction()
