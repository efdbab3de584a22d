# The toolkit seam, checked on the build's own compile and link commands:
#  - no source outside src/platform/glib/, src/platform/gtk/ and the integration tests (shell, engine,
#    manifest, update, the common and POSIX platform code, the root module, the unit tests) is compiled
#    with a GTK, WebKit, GLib or AppIndicator include path;
#  - with the flags of each floor's library (TARGETS), an include of any of those headers fails;
#  - the link command of the unit tests names no toolkit library. GLib's utility library (libglib-2.0)
#    is allowed: the platform code under src/platform/glib/ uses it.
# Run as: cmake -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<source> -DWORK_DIR=<dir>
#               -DTARGETS=<library;...> -DLINK_COMMANDS=<link.txt> -P this
# (with Ninja, LINK_COMMANDS is "<build.ninja>|<the program's output path>").
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/probe.cmake)

set(toolkit_paths "gtk-3.0" "glib-2.0" "webkitgtk-" "libayatana-appindicator")
set(toolkit_headers "gtk/gtk.h" "glib.h" "webkit2/webkit2.h" "libayatana-appindicator/app-indicator.h")

file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(checked 0)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON command GET "${commands}" ${i} command)
  # The GLib and GTK platform code and the integration tests (real GTK pickers) may see the toolkit.
  if(file MATCHES "/src/platform/(glib|gtk)/" OR command MATCHES "kivo_integration_tests\\.dir" OR
     NOT file MATCHES "^${SOURCE_DIR}/(src|tests)/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  foreach(path IN LISTS toolkit_paths)
    string(FIND "${command}" "${path}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "${file} is compiled with a toolkit include path (${path})")
    endif()
  endforeach()
endforeach()
# The same commands, on a probe that includes a toolkit header.
foreach(target IN LISTS TARGETS)
  target_compile_command("${commands}" ${target} own)
  foreach(header IN LISTS toolkit_headers)
    string(MAKE_C_IDENTIFIER "${target}_${header}" name)
    run_probe("${own_COMMAND}" "${own_DIRECTORY}" "${own_FILE}" "${WORK_DIR}" "${name}" "#include <${header}>" result out)
    if(result EQUAL 0)
      message(SEND_ERROR "<${header}> compiles with the flags of ${target}")
    elseif(NOT out MATCHES "No such file or directory")
      message(SEND_ERROR "<${header}> failed in ${target} for another reason than a missing include path:\n${out}")
    endif()
  endforeach()
endforeach()
message(STATUS "${checked} sources compile without toolkit include paths")

# The link commands: a toolkit library there is a seam crossed, even when every include is clean.
set(toolkit_libraries gtk-3 gdk-3 gdk_pixbuf webkit2gtk javascriptcoregtk soup- gio-2.0 gobject-2.0 gmodule-2.0
    ayatana dbusmenu pango cairo atk- harfbuzz)
string(REPLACE "|" ";" link_source "${LINK_COMMANDS}")
list(GET link_source 0 link_file)
if(NOT EXISTS "${link_file}")
  message(FATAL_ERROR "no link command at ${link_file}")
endif()
file(READ "${link_file}" link_command)
list(LENGTH link_source parts)
if(parts GREATER 1)
  # build.ninja: the program's build statement, up to the next one.
  list(GET link_source 1 output)
  string(REGEX MATCH "\nbuild ${output}[ :][^\n]*\n(  [^\n]*\n)*" statement "${link_command}")
  string(REGEX MATCH "\n  LINK_LIBRARIES = [^\n]*" link_command "${statement}")
endif()
separate_arguments(link_args UNIX_COMMAND "${link_command}")
list(LENGTH link_args link_arg_count)
if(link_arg_count LESS 3)
  message(FATAL_ERROR "no link command found in ${link_file}")
endif()
foreach(arg IN LISTS link_args)
  get_filename_component(arg_name "${arg}" NAME)
  foreach(library IN LISTS toolkit_libraries)
    if(arg_name MATCHES "^(-l|lib)${library}")
      message(SEND_ERROR "the unit tests link a toolkit library: ${arg}")
    endif()
  endforeach()
endforeach()
message(STATUS "the unit tests link no toolkit library")
