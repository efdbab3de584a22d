# The floors of src/, checked on the build's own compile commands: with the flags of each floor's
# library, a header of every floor it stands on preprocesses, and a header of any other floor (one
# above it, or beside it) is not found.
# Run as: cmake -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<source> -DWORK_DIR=<dir> -P this
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/probe.cmake)

set(folders platform manifest engine arguments bridge update shell)
# Each floor's library and the folders it sees: its own and those below it.
set(sees_kivo_platform_base platform)
set(sees_kivo_manifest platform manifest)
set(sees_kivo_engine platform manifest engine)
set(sees_kivo_arguments platform arguments)
set(sees_kivo_bridge platform manifest bridge)
set(sees_kivo_update platform manifest engine arguments bridge update)
set(sees_kivo_shell_logic ${folders})
set(floors kivo_platform_base kivo_manifest kivo_engine kivo_arguments kivo_bridge kivo_update kivo_shell_logic)

file(READ "${COMPILE_COMMANDS}" commands)
foreach(folder IN LISTS folders)
  file(GLOB headers RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/${folder}/*.h")
  list(SORT headers)
  list(GET headers 0 header_of_${folder})
endforeach()

set(probes 0)
foreach(floor IN LISTS floors)
  target_compile_command("${commands}" ${floor} own)
  foreach(folder IN LISTS folders)
    set(header "${header_of_${folder}}")
    run_probe("${own_COMMAND}" "${own_DIRECTORY}" "${own_FILE}" "${WORK_DIR}" "${floor}_${folder}"
              "#include \"${header}\"" result out)
    math(EXPR probes "${probes} + 1")
    if(folder IN_LIST sees_${floor})
      if(NOT result EQUAL 0)
        message(SEND_ERROR "${floor} cannot include \"${header}\", a floor it stands on:\n${out}")
      endif()
    elseif(result EQUAL 0)
      message(SEND_ERROR "${floor} includes \"${header}\", which is not below it")
    elseif(NOT out MATCHES "No such file or directory")
      message(SEND_ERROR "\"${header}\" failed in ${floor} for another reason than a missing include path:\n${out}")
    endif()
  endforeach()
endforeach()
message(STATUS "${probes} includes probed: every floor sees the floors below it and no other")
