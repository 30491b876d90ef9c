# Fails when a marked user-interface text has no finished translation in one of the .ts files.
# -D LUPDATE, SOURCES_LIST (one source file a line), INCLUDE_DIR, TS_FILES (a list), WORK_DIR.
file(STRINGS ${SOURCES_LIST} sources)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(failed "")
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name ${ts} NAME)
  set(copy ${WORK_DIR}/${name})
  file(COPY_FILE ${ts} ${copy})
  execute_process(
    COMMAND ${LUPDATE} -silent -no-obsolete -locations none -I ${INCLUDE_DIR} ${sources} -ts ${copy}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}: ${errors}")
  endif()
  file(READ ${copy} text)
  # One <message> at a time: report the source of each one still unfinished.
  string(REGEX MATCHALL "<source>[^<]*</source>[^<]*<translation type=\"unfinished\"" unfinished "${text}")
  foreach(entry IN LISTS unfinished)
    string(REGEX REPLACE "<source>([^<]*)</source>.*" "\\1" source "${entry}")
    string(APPEND failed "\n  ${name}: ${source}")
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "texts without a finished translation (add them to the .ts files):${failed}")
endif()
