# Run by cpack on the Debian package it has made (CPACK_POST_BUILD_SCRIPTS),
# for what its DEB generator does not let a project set:
#  - Installed-Size: cpack counts each symbolic link as the file it points
#    to, five times the truth here. The package gets the sum dpkg-gencontrol
#    makes: every file in KiB rounded up, one KiB for each link and folder.
#  - postinst and postrm: cpack writes ones that call ldconfig for any
#    shared object under usr/lib, so for the PDF module too, which the
#    programs open by its path and never through the linker's cache. The
#    package has no maintainer scripts.
#  - modes: folders 0755, files 0755 or 0644, whatever the umask was.
# The files themselves, and so their md5sums, stay as they are.

# CPack's ldconfig script for `when` ("configure" or "remove"), as a
# regular expression.
function(qs_ldconfig_script when out)
  set(${out} "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"${when}\" \\]; then\n\tldconfig\nfi\n$" PARENT_SCOPE)
endfunction()

function(qs_drop_ldconfig_script control script when)
  set(path "${control}/${script}")
  if(NOT EXISTS "${path}")
    return()
  endif()
  file(READ "${path}" text)
  qs_ldconfig_script(${when} expected)
  if(NOT text MATCHES "${expected}")
    message(FATAL_ERROR "${script} of the package is not cpack's ldconfig call:\n${text}")
  endif()
  file(REMOVE "${path}")
endfunction()

# The size in KiB of the files, links and folders under `root` (DEBIAN
# left out), and their modes set.
function(qs_installed_size root out)
  file(GLOB_RECURSE entries RELATIVE "${root}" LIST_DIRECTORIES true "${root}/*")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(entry "${root}/${entry}")
    if(IS_SYMLINK "${entry}")
      math(EXPR kib "${kib} + 1")
    elseif(IS_DIRECTORY "${entry}")
      math(EXPR kib "${kib} + 1")
      file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
      execute_process(COMMAND test -x "${entry}" RESULT_VARIABLE not_executable)
      if(not_executable)
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
             WORLD_READ)
      else()
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      endif()
    endif()
  endforeach()
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

function(qs_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed: ${command}")
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(root "${deb}.tree")
  file(REMOVE_RECURSE "${root}")
  qs_run(dpkg-deb --raw-extract "${deb}" "${root}")
  qs_drop_ldconfig_script("${root}/DEBIAN" postinst configure)
  qs_drop_ldconfig_script("${root}/DEBIAN" postrm remove)
  qs_installed_size("${root}" kib)
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n"
         control "${control}")
  file(WRITE "${root}/DEBIAN/control" "${control}")
  qs_run(dpkg-deb --root-owner-group --build "${root}" "${deb}")
  file(REMOVE_RECURSE "${root}")
endforeach()
