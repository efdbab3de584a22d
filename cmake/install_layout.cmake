# Folders the shell looks for beside its executable.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/engine ${CMAKE_BINARY_DIR}/plugins ${CMAKE_BINARY_DIR}/python)

# The engine runs search plugins with the python3 it finds first on its PATH; the adapter puts this
# folder there, so the plugins get Debian's interpreter and not one from the user's environment. A
# launcher rather than a link: an update package may hold no link that leaves the installation.
set(KIVO_PYTHON_LAUNCHER ${CMAKE_BINARY_DIR}/python/python3)
if(IS_SYMLINK ${KIVO_PYTHON_LAUNCHER})
  file(REMOVE ${KIVO_PYTHON_LAUNCHER})
endif()
file(CONFIGURE OUTPUT ${KIVO_PYTHON_LAUNCHER} CONTENT "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n" @ONLY)
file(CHMOD ${KIVO_PYTHON_LAUNCHER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The engine: an adapter that starts the system's qbittorrent-nox with Kivo's profile layout.
set(KIVO_ENGINE_ADAPTER ${CMAKE_SOURCE_DIR}/src/engine/adapter/kivo-engine.sh)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/engine/kivo-engine
  COMMAND ${CMAKE_COMMAND} -E copy ${KIVO_ENGINE_ADAPTER} ${CMAKE_BINARY_DIR}/engine/kivo-engine
  COMMAND chmod 755 ${CMAKE_BINARY_DIR}/engine/kivo-engine
  DEPENDS ${KIVO_ENGINE_ADAPTER}
  COMMENT "Installing the engine adapter"
  VERBATIM)
add_custom_target(kivo_engine_adapter ALL DEPENDS ${CMAKE_BINARY_DIR}/engine/kivo-engine)
add_dependencies(kivo kivo_engine_adapter)
