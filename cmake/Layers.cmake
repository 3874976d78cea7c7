# The code stands in layers, each a library that sees only its own headers and those of the
# layers it links: seams, platforms beside them, loader, ui windows, front ends. A library does
# not put the source tree on the include path; it exposes its headers through a folder of links
# of its own in the build tree (layers/<library>/), so "app/desktop_state.h" included from loader/ is
# simply not found and the build stops there.

file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers)

# trelvin2_expose(TARGET ITEM...): each ITEM is a header ("serial/serial_link.h") or a folder
# ("loader"), whose headers (not those of its subfolders) the target then exposes, under the
# same path as in the source tree, to itself and to every target that links it.
function(trelvin2_expose target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(item IN LISTS ARGN)
    if(item MATCHES "\\.h$")
      set(headers ${item})
    else()
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
           ${CMAKE_SOURCE_DIR}/${item}/*.h)
    endif()
    foreach(header IN LISTS headers)
      get_filename_component(folder ${root}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
