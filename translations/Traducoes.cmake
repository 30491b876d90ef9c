# The user-interface translations of languages 2 (Spanish) and 3 (English). lrelease builds the
# .ts files into kdata's resources under ":/translations", where TLangDispatcher finds them
# wherever the module is loaded. `cmake --build build --target update_translations` runs lupdate
# over the module's sources to add newly marked texts to the .ts files.
set(kavro_ts_files
  ${PROJECT_SOURCE_DIR}/translations/producaoautomatizada_es.ts
  ${PROJECT_SOURCE_DIR}/translations/producaoautomatizada_en.ts)
set(kavro_ui_folders platform data devices dialogs labels station module)
set(kavro_ui_globs "")
foreach(folder IN LISTS kavro_ui_folders)
  list(APPEND kavro_ui_globs ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
endforeach()
file(GLOB kavro_ui_sources CONFIGURE_DEPENDS ${kavro_ui_globs})
set(kavro_lupdate_options -no-obsolete -locations none -source-language pt_BR)

qt_add_translations(kdata
  TS_FILES ${kavro_ts_files}
  SOURCES ${kavro_ui_sources}
  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
  LUPDATE_OPTIONS ${kavro_lupdate_options}
  RESOURCE_PREFIX /translations)

# Every marked text has a finished translation in both languages: lupdate runs over the sources
# into copies of the .ts files, and a text it adds or finds unfinished fails the test.
if(BUILD_TESTING)
  set(kavro_ui_sources_list ${CMAKE_CURRENT_BINARY_DIR}/traducoes_fontes.txt)
  string(REPLACE ";" "\n" kavro_ui_sources_lines "${kavro_ui_sources}")
  file(WRITE ${kavro_ui_sources_list} "${kavro_ui_sources_lines}\n")
  add_test(NAME translations/complete
    COMMAND ${CMAKE_COMMAND}
      -DLUPDATE=$<TARGET_FILE:Qt6::lupdate>
      -DSOURCES_LIST=${kavro_ui_sources_list}
      -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}
      "-DTS_FILES=${kavro_ts_files}"
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/traducoes_verificacao
      -P ${PROJECT_SOURCE_DIR}/translations/VerificaTraducoes.cmake)
endif()
