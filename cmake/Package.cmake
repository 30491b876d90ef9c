# Install rules and the Debian packages (CPack DEB): kavro-estacao (the host program, the module,
# the shared platform library, the OPC client library, the schema tool, the station's unit and
# example settings), kavro-painel (the plant view and its unit) and kavro-simuladores (the device
# simulators). scripts/package builds them.
#
# Every program and library of the station sits in one folder, /usr/lib/kavro/bin, as in the
# build tree: RPATH $ORIGIN finds libkplatform there, and estacao loads the module from its own
# folder. /usr/bin has links to the programs a plant runs by hand; the kernel reports a program's
# real path, so $ORIGIN and the module's folder still resolve to /usr/lib/kavro/bin.
# Translations and the plant view's page are built into the module and painel: no data files.
#
# Units go to /lib/systemd/system and settings to /etc/kavro whatever the prefix, so a test tree
# is installed with DESTDIR: DESTDIR=<root> cmake --install build --prefix /usr.

set(KAVRO_PACKAGE_VERSION "0.1.0" CACHE STRING "Version of the Debian packages")
set(KAVRO_PACKAGE_MAINTAINER "Kavro <suporte@kavro.com.br>" CACHE STRING "Maintainer of the Debian packages")
set(kavro_bin_dir lib/kavro/bin)
set(kavro_package_dir ${CMAKE_BINARY_DIR}/package)
# Installing (and CPack) takes the tree as built: scripts/package builds kavro_packaged, not all.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(kavro_estacao_targets estacao kavro_schema ProducaoAutomatizada kplatform wtclient)
# sim_opcua is a Node script of the source tree: it stays a developer's tool.
set(kavro_sim_targets sim_reader sim_scale sim_printer sim_aplipack sim_torfresma)
install(TARGETS ${kavro_estacao_targets}
  RUNTIME DESTINATION ${kavro_bin_dir} COMPONENT estacao
  LIBRARY DESTINATION ${kavro_bin_dir} COMPONENT estacao)
install(TARGETS painel RUNTIME DESTINATION ${kavro_bin_dir} COMPONENT painel)
install(TARGETS ${kavro_sim_targets} RUNTIME DESTINATION ${kavro_bin_dir} COMPONENT simuladores)
# What the packages hold, for scripts/package to build without the rest.
add_custom_target(kavro_packaged)
add_dependencies(kavro_packaged ${kavro_estacao_targets} painel ${kavro_sim_targets})

# kavro_link(COMPONENT NAME PROGRAM): /usr/bin/NAME -> ../lib/kavro/bin/PROGRAM
function(kavro_link component name program)
  file(MAKE_DIRECTORY ${kavro_package_dir}/links)
  file(CREATE_LINK ../${kavro_bin_dir}/${program} ${kavro_package_dir}/links/${name} SYMBOLIC)
  install(FILES ${kavro_package_dir}/links/${name} DESTINATION bin COMPONENT ${component})
endfunction()
kavro_link(estacao kavro-estacao estacao)
kavro_link(estacao kavro-schema kavro_schema)
kavro_link(painel kavro-painel painel)

set(kavro_unit_dir /lib/systemd/system)
install(FILES deploy/kavro-estacao@.service DESTINATION ${kavro_unit_dir} COMPONENT estacao)
install(FILES deploy/kavro-painel.service DESTINATION ${kavro_unit_dir} COMPONENT painel)
# Example settings, kept as the plant edits them (conffiles below).
install(FILES config/estacao.ini deploy/estacao.env DESTINATION /etc/kavro
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT estacao)
install(FILES config/painel.ini deploy/painel.env DESTINATION /etc/kavro
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT painel)

# Per package: /usr/share/doc/<package>/{copyright,changelog.gz} and the control files.
# kavro_package(COMPONENT PACKAGE SUMMARY UNITS CONFFILES...)
find_program(GZIP_PROGRAM gzip REQUIRED)
function(kavro_package component package summary units)
  string(TOUPPER ${component} upper)
  set(dir ${kavro_package_dir}/${component})
  file(MAKE_DIRECTORY ${dir}/doc)
  configure_file(${PROJECT_SOURCE_DIR}/deploy/debian/copyright ${dir}/doc/copyright COPYONLY)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${dir}/changelog "${package} (${KAVRO_PACKAGE_VERSION}) stable; urgency=medium\n\n"
    "  * Built from the Kavro station sources.\n\n -- ${KAVRO_PACKAGE_MAINTAINER}  ${date}\n")
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${dir}/changelog)
  file(RENAME ${dir}/changelog.gz ${dir}/doc/changelog.gz)
  install(FILES ${dir}/doc/copyright ${dir}/doc/changelog.gz
    DESTINATION share/doc/${package} COMPONENT ${component})

  set(control "")
  if(ARGN)
    string(REPLACE ";" "\n" lines "${ARGN}")
    file(WRITE ${dir}/conffiles "${lines}\n")
    list(APPEND control ${dir}/conffiles)
  endif()
  if(units)
    set(KAVRO_UNIDADES ${units})
    configure_file(${PROJECT_SOURCE_DIR}/deploy/debian/prerm.in ${dir}/prerm @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/deploy/debian/postrm ${dir}/postrm COPYONLY)
    # The station's package makes the user kavro; another only tells systemd of its unit.
    set(postinst postrm)
    if(EXISTS ${PROJECT_SOURCE_DIR}/deploy/debian/postinst-${component})
      set(postinst postinst-${component})
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/deploy/debian/${postinst} ${dir}/postinst COPYONLY)
    list(APPEND control ${dir}/postinst ${dir}/prerm ${dir}/postrm)
  endif()
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA "${control}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${summary}" PARENT_SCOPE)
endfunction()

kavro_package(estacao kavro-estacao
  "Kavro automated production station\nThe host program (estacao) with the station module, the OPC client library and\nthe schema tool (kavro_schema), a systemd unit per production line\n(kavro-estacao@LINE.service, enabled by the plant) and example settings in\n/etc/kavro."
  "kavro-estacao@*.service"
  /etc/kavro/estacao.ini /etc/kavro/estacao.env)
kavro_package(painel kavro-painel
  "Kavro plant view\nA read-only web page of every production line's day (painel), with its systemd\nunit (kavro-painel.service, enabled by the plant)."
  "kavro-painel.service"
  /etc/kavro/painel.ini /etc/kavro/painel.env)
kavro_package(simuladores kavro-simuladores
  "Kavro device simulators\nBarcode reader, scale, label printer and conveyor controllers that stand in\nfor a line's devices in tests and demonstrations."
  "")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VERSION ${KAVRO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Kavro)
set(CPACK_PACKAGE_CONTACT "${KAVRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL estacao painel simuladores)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries' packages from dpkg-shlibdeps; libkplatform is the station's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ESTACAO_PACKAGE_DEPENDS "adduser")
set(kavro_same_station "kavro-estacao (= ${KAVRO_PACKAGE_VERSION})")
set(CPACK_DEBIAN_PAINEL_PACKAGE_DEPENDS "${kavro_same_station}")
set(CPACK_DEBIAN_SIMULADORES_PACKAGE_DEPENDS "${kavro_same_station}")
# A station talks to its database over the network; a local server is the plant's choice.
set(CPACK_DEBIAN_ESTACAO_PACKAGE_SUGGESTS "postgresql, cups")
include(CPack)
