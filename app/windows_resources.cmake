# Writes the Windows resource script and its manifest for version VTC_VERSION into
# VTC_RESOURCE_DIR, for the Windows window to compile.
string(REPLACE "." ";" version_parts "${VTC_VERSION}")
list(GET version_parts 0 PROJECT_VERSION_MAJOR)
list(GET version_parts 1 PROJECT_VERSION_MINOR)
list(GET version_parts 2 PROJECT_VERSION_PATCH)
list(GET version_parts 3 PROJECT_VERSION_TWEAK)
set(PROJECT_VERSION "${VTC_VERSION}")
set(VTC_MANIFEST "${VTC_RESOURCE_DIR}/vornic-telmar-converter.manifest")
set(VTC_ICON "${CMAKE_CURRENT_LIST_DIR}/win32/vornic-telmar-converter.ico")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vornic-telmar-converter.manifest.in ${VTC_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${VTC_RESOURCE_DIR}/version.rc @ONLY)
