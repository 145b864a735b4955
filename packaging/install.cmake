# The install rules' helpers. Programs go to bin/, man pages to share/man/man1
# and the completion to share/bash-completion/completions, under the prefix
# (/usr/local by default, /usr in the Debian package).
include(GNUInstallDirs)

# A file compressed as Debian wants its man pages and changelogs (gzip -9,
# no name or time stamp inside, so that builds are reproducible), made in
# the build directory; sets ${out_var} to its path.
function(tk_gzip source name out_var)
  set(out ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${out}
                     DEPENDS ${source} VERBATIM)
  add_custom_target(tk_gzip_${name} ALL DEPENDS ${out})
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# A symbolic link `link` to `target` (a name in the same folder) in the
# installed folder `destination`, listed in install_manifest.txt with the
# installed files.
function(tk_install_link target destination link)
  set(path "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${link}")
  install(CODE "message(STATUS \"Installing: ${path} -> ${target}\")
file(CREATE_LINK \"${target}\" \"${path}\" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"${path}\")")
endfunction()

# A man page of section 1 from its source beside the program, with more names
# for the same page as links.
function(tk_install_man_page source)
  get_filename_component(name ${source} NAME)
  tk_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${source} ${name} page)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(other ${ARGN})
    tk_install_link(${name}.gz ${CMAKE_INSTALL_MANDIR}/man1 ${other}.gz)
  endforeach()
endfunction()
