# Folders the shell looks for beside its executable.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/engine ${CMAKE_BINARY_DIR}/plugins ${CMAKE_BINARY_DIR}/python)

# The engine runs search plugins with the python3 it finds first on its PATH; the adapter puts this
# folder there, so the plugins get Debian's interpreter and not one from the user's environment.
file(CREATE_LINK /usr/bin/python3 ${CMAKE_BINARY_DIR}/python/python3 SYMBOLIC)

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
