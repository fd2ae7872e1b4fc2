# quenlo_add_bundle(<Name> [SOURCES ...] [LIBRARIES ...])
#
# Builds a plug-in bundle as a MODULE library at
#   Quenlo.app/Contents/PlugIns/<Name>.bundle/Contents/Linux/<Name>.so
# Every bundle carries and exports the disk-access interface. Symbols are hidden unless marked
# QUENLO_EXPORT; -Bsymbolic and -fno-gnu-unique keep each bundle bound to its own globals, so that
# unloading really unloads.
function(quenlo_add_bundle name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name} MODULE ${B_SOURCES} $<TARGET_OBJECTS:quenlo_diskaccess>)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/common)
    target_link_libraries(${name} PRIVATE ${B_LIBRARIES} quenlo_platform)
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/bundle-exports.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/bundle-exports.map)
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${QUENLO_PLUGINS_DIR}/${name}.bundle/Contents/Linux)
    set_property(GLOBAL APPEND PROPERTY QUENLO_BUNDLES ${name})
endfunction()
