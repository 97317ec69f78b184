# add_subdirectories_present(dir...): adds each listed directory that has a
# CMakeLists.txt, so a module can be added or removed by creating its folder.
function(add_subdirectories_present)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
