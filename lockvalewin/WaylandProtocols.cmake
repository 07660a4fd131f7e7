# Typing on Wayland compositors: the client code of the virtual keyboard and toplevel list
# interfaces (third_party/wayland-protocols), made by wayland-scanner, built into lvwin_platform.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_program(LV_WAYLAND_SCANNER wayland-scanner REQUIRED)
set(lv_protocol_dir ${PROJECT_SOURCE_DIR}/third_party/wayland-protocols)
set(lv_protocol_out ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${lv_protocol_out})
set(lv_protocol_sources "")
foreach(protocol virtual-keyboard-unstable-v1 wlr-foreign-toplevel-management-unstable-v1)
  set(xml ${lv_protocol_dir}/${protocol}.xml)
  set(header ${lv_protocol_out}/${protocol}-client-protocol.h)
  set(code ${lv_protocol_out}/${protocol}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
                     COMMAND ${LV_WAYLAND_SCANNER} client-header ${xml} ${header}
                     COMMAND ${LV_WAYLAND_SCANNER} private-code ${xml} ${code}
                     DEPENDS ${xml} VERBATIM)
  list(APPEND lv_protocol_sources ${header} ${code})
endforeach()
add_library(lvwin_wayland_protocols STATIC ${lv_protocol_sources})
target_include_directories(lvwin_wayland_protocols SYSTEM PUBLIC ${lv_protocol_out})
target_link_libraries(lvwin_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
set_target_properties(lvwin_wayland_protocols PROPERTIES LINKER_LANGUAGE C POSITION_INDEPENDENT_CODE ON)
target_link_libraries(lvwin_platform PRIVATE lvwin_wayland_protocols)
