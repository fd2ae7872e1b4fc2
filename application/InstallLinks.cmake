# Install-time part of the install rules: bin/quenlo, the desktop entry and the polkit policy, each
# naming the executable under the prefix given to `cmake --install`. polkit reads policies from
# /usr/share/polkit-1/actions only, whatever the prefix.
set(destdir "$ENV{DESTDIR}")
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(EXISTS "${prefix}")
    file(REAL_PATH "${prefix}" prefix)
endif()
set(QUENLO_INSTALLED_EXECUTABLE "${prefix}/lib/quenlo/Quenlo.app/Contents/Linux/Quenlo")
set(QUENLO_INSTALLED_LINK "${prefix}/bin/quenlo")

file(MAKE_DIRECTORY "${destdir}${CMAKE_INSTALL_PREFIX}/bin")
file(CREATE_LINK ../lib/quenlo/Quenlo.app/Contents/Linux/Quenlo "${destdir}${CMAKE_INSTALL_PREFIX}/bin/quenlo"
     SYMBOLIC)
message(STATUS "Installing: ${destdir}${CMAKE_INSTALL_PREFIX}/bin/quenlo")

set(written "${QUENLO_INSTALL_WORK}")
configure_file("${QUENLO_INSTALL_TEMPLATES}/quenlo.desktop.in" "${written}/quenlo.desktop" @ONLY)
configure_file("${QUENLO_INSTALL_TEMPLATES}/org.quenlo.Quenlo.policy.in" "${written}/org.quenlo.Quenlo.policy" @ONLY)
file(INSTALL "${written}/quenlo.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
file(INSTALL "${written}/org.quenlo.Quenlo.policy" DESTINATION "/usr/share/polkit-1/actions")
