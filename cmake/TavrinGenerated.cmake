# The code generators Tavrin's build runs: typed D-Bus clients and Wayland protocol bindings.

# Adds to `target` typed D-Bus clients generated from vendored interface descriptions, given as
# pairs: the file (relative to the calling folder) and the base name of its client's files. One
# class per interface, named after it; the clients may name the structured types of
# TYPES (a header by its path in the sources; platform/qt/dbus/dbus_types.h when not given).
function(tavrin_dbus_clients target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TYPES" "")
  if(NOT arg_TYPES)
    set(arg_TYPES platform/qt/dbus/dbus_types.h)
  endif()
  set(pairs ${arg_UNPARSED_ARGUMENTS})
  set(generated_clients)
  while(pairs)
    list(POP_FRONT pairs file name)
    set_source_files_properties(${file} PROPERTIES NO_NAMESPACE ON INCLUDE ${arg_TYPES})
    qt_add_dbus_interface(generated_clients ${file} ${name})
  endwhile()
  target_sources(${target} PRIVATE ${generated_clients})
  # The clients' headers are included by their base names.
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# Adds to `target` the client code of the given Wayland protocol descriptions (absolute paths),
# made by wayland-scanner; their headers are included as <name>-client-protocol.h.
function(tavrin_wayland_protocols target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/wayland-${target})
  file(MAKE_DIRECTORY ${folder})
  foreach(protocol IN LISTS ARGN)
    get_filename_component(name ${protocol} NAME_WE)
    add_custom_command(
      OUTPUT ${folder}/${name}-client-protocol.h ${folder}/${name}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${protocol} ${folder}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${folder}/${name}-protocol.c
      DEPENDS ${protocol} VERBATIM)
    target_sources(${target} PRIVATE ${folder}/${name}-client-protocol.h
                   ${folder}/${name}-protocol.c)
  endforeach()
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
