# What the deliverables must know of the PDF module, from the module's file
# as built (and stripped):
#   DIGEST_SOURCE: a C++ source defining qs_pdf_module_sha256, the SHA-256
#     digest of the file, which a deliverable compares before it loads one;
#   SYMBOLS: the dynamic list of the symbols the module takes from the
#     executable (those of namespace qs it leaves undefined), the only ones
#     a deliverable exports.
# Each is rewritten only when it changes.
#
#   cmake -DMODULE=... -DNM=... -DDIGEST_SOURCE=... -DSYMBOLS=... -P pdf_module_facts.cmake
foreach(var MODULE NM DIGEST_SOURCE SYMBOLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pdf_module_facts.cmake: ${var} not set")
  endif()
endforeach()

file(SHA256 "${MODULE}" digest)
string(CONCAT source
  "// Generated from the PDF module by the build: the digest of its file.\n"
  "extern \"C\" const char qs_pdf_module_sha256[] = \"${digest}\";\n")

execute_process(COMMAND "${NM}" -D --undefined-only --format=posix "${MODULE}"
                OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" undefined "${undefined}")
set(names "")
foreach(line IN LISTS undefined)
  # "name U" (posix format); a name of namespace qs is mangled with N2qs,
  # or NK2qs for a const member function.
  if(line MATCHES "^([^ @]*N[KVr]*2qs[^ @]*)(@[^ ]*)? ")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT names)
list(REMOVE_DUPLICATES names)
set(list "{\n")
foreach(name IN LISTS names)
  string(APPEND list "  ${name};\n")
endforeach()
string(APPEND list "};\n")

function(write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()
write_if_changed("${DIGEST_SOURCE}" "${source}")
write_if_changed("${SYMBOLS}" "${list}")
