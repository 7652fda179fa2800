# Embedded resources: snapvue_add_resources(<target> <type> <name> FILE <path> [...])
#
# Each group of four arguments embeds one file into <target> (a module or a program), found at
# run time with FindResourceW(module, name, type). <type> is a string type (REGISTRY, TYPELIB...),
# HTML (= RT_HTML, 23), RCDATA (= RT_RCDATA, 10) or "#<number>"; <name> is a string or "#<number>"
# (quoted: an unquoted # starts a comment).
# Relative paths are relative to the calling CMakeLists.txt. The bytes are generated into a
# source file at build time (cmake/SnapvueResourceGen.cmake) and rebuilt when a file changes.
set(SNAPVUE_RESOURCE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/SnapvueResourceGen.cmake)

function(snapvue_add_resources target)
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR remainder "${count} % 4")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "snapvue_add_resources(${target}): expected <type> <name> FILE <path> groups")
  endif()
  get_property(done TARGET ${target} PROPERTY SNAPVUE_RESOURCES_ADDED)
  if(done)
    message(FATAL_ERROR "snapvue_add_resources(${target}): list all resources in one call")
  endif()
  set_property(TARGET ${target} PROPERTY SNAPVUE_RESOURCES_ADDED TRUE)
  set(manifest_text "")
  set(files "")
  set(index 0)
  set(position 0)
  while(position LESS count)
    math(EXPR name_at "${position} + 1")
    math(EXPR keyword_at "${position} + 2")
    math(EXPR path_at "${position} + 3")
    list(GET args ${position} type)
    list(GET args ${name_at} name)
    list(GET args ${keyword_at} keyword)
    list(GET args ${path_at} path)
    if(NOT keyword STREQUAL "FILE")
      message(FATAL_ERROR "snapvue_add_resources(${target}): expected FILE after ${type} ${name}")
    endif()
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "snapvue_add_resources(${target}): no file ${path}")
    endif()
    string(APPEND manifest_text
      "set(RES_TYPE_${index} [==[${type}]==])\n"
      "set(RES_NAME_${index} [==[${name}]==])\n"
      "set(RES_FILE_${index} [==[${path}]==])\n")
    list(APPEND files "${path}")
    math(EXPR index "${index} + 1")
    math(EXPR position "${position} + 4")
  endwhile()

  set(dir ${CMAKE_BINARY_DIR}/resources/${target})
  set(manifest ${dir}/manifest.cmake)
  set(output ${dir}/resources.cpp)
  # Rewritten only on change, so that configuring again does not re-embed everything.
  set(manifest_text "set(RES_COUNT ${index})\n${manifest_text}")
  set(previous "")
  if(EXISTS ${manifest})
    file(READ ${manifest} previous)
  endif()
  if(NOT previous STREQUAL manifest_text)
    file(WRITE ${manifest} "${manifest_text}")
  endif()
  target_sources(${target} PRIVATE ${output})
  # A program exports nothing by default; the table must be visible to dlsym.
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=snapvue_resource_table")
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUTPUT=${output}
            -P ${SNAPVUE_RESOURCE_GENERATOR}
    DEPENDS ${manifest} ${SNAPVUE_RESOURCE_GENERATOR} ${files}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
endfunction()
