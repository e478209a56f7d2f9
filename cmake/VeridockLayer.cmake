# Each layer folder is a library whose headers are reachable as "<layer>/Header.h" only by
# targets that link it: the include folder holds nothing but a link named after the layer.
# An include that reaches across the layers the wrong way therefore fails to compile.
function(veridock_layer_includes target layer)
    set(inc "${CMAKE_BINARY_DIR}/layers/${layer}")
    file(MAKE_DIRECTORY "${inc}")
    if(NOT EXISTS "${inc}/${layer}")
        file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${inc}/${layer}" SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${inc}")
    else()
        target_include_directories(${target} PUBLIC "${inc}")
    endif()
endfunction()
