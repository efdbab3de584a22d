# Folders the shell looks for beside its executable.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/engine ${CMAKE_BINARY_DIR}/plugins ${CMAKE_BINARY_DIR}/python)
