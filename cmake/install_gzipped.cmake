# Installs FILE, made in the current binary folder, gzipped into DESTINATION, as Debian keeps
# manual pages and changelogs. gzip -n leaves out the name and time, so the bytes depend on the
# text alone.
function(vtc_install_gzipped file destination)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -f -k ${file}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${file}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
