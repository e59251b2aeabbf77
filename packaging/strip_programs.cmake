# Run by cpack once it has installed the project into its staging folder
# (CPACK_PRE_BUILD_SCRIPTS): the programs lose their symbol tables and
# comments, as those of a Debian package do. Their exported symbols, which
# the PDF module links against, stay. The module is packaged as it was
# built, byte for byte: a program checks the module it loads.
foreach(program IN LISTS CPACK_QS_STRIPPED_PROGRAMS)
  set(path "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${program}")
  execute_process(
    COMMAND "${CPACK_QS_STRIP}" --remove-section=.comment
            --remove-section=.note "${path}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${path}")
  endif()
endforeach()
