# Helpers shared by the CMake files of the project.

# Globs the .cpp files of the given folders (relative to the source root), without tests.
function(snapvue_glob_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A loadable in-process module: only its entry points (marked SNAPVUE_EXPORT) are visible, so
# each module keeps its own lock count and internals.
function(snapvue_add_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE platform)
endfunction()
