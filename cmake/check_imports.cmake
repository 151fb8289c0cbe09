# Fails when a Windows program imports a DLL that Windows does not bring itself, such as the
# compiler's runtime, so that the program runs from any folder.
#   cmake -DPROGRAM=x.exe -DOBJDUMP=objdump -DWINE_RUN=wine-run -DWINE_PREFIX=dir
#         -P check_imports.cmake
# Wine's prefix holds a DLL of the same name for each one Windows brings.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${WINE_RUN} ${WINE_PREFIX} COMMAND_ERROR_IS_FATAL ANY)
set(system_dir ${WINE_PREFIX}/drive_c/windows/system32)
file(GLOB system_dlls RELATIVE ${system_dir} ${system_dir}/*.dll)
string(TOLOWER "${system_dlls}" system_dlls)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM}: no imported DLL found; is it a Windows program?")
endif()
set(foreign)
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" name)
  if(NOT name IN_LIST system_dlls)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  list(JOIN foreign ", " foreign)
  message(FATAL_ERROR "${PROGRAM} needs DLLs that Windows does not bring: ${foreign}")
endif()
