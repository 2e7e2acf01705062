# Run by cpack once the package's files are staged: the browser page's font becomes a link to
# the copy of the Debian package fonts-dejavu-core, which the package depends on (relative,
# as links within /usr are).
file(GLOB_RECURSE fonts "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*DejaVuSansMono.ttf")
list(FILTER fonts INCLUDE REGEX "/morvek/web/fonts/DejaVuSansMono.ttf$")
foreach(font ${fonts})
  file(RELATIVE_PATH installed "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${font}")
  get_filename_component(installed_dir "/${installed}" DIRECTORY)
  file(RELATIVE_PATH target "${installed_dir}" "${CPACK_MORVEK_FONT}")
  file(REMOVE "${font}")
  file(CREATE_LINK "${target}" "${font}" SYMBOLIC)
endforeach()
