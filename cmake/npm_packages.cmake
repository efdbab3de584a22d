# Run with `cmake -P`: installs the npm packages of DIR with `npm ci` unless its node_modules already
# holds those of its lock file (scripts/lock-matches.mjs, the rule scripts/install-deps.sh follows),
# then writes what is installed to RECORD, only when that changed, so that what depends on RECORD
# is built again only then.
#   cmake -DNODE=… -DNPM=… -DLOCK_MATCHES=… -DDIR=… -DRECORD=… -P npm_packages.cmake
execute_process(COMMAND ${NODE} ${LOCK_MATCHES} ${DIR} RESULT_VARIABLE current)
if(NOT current EQUAL 0)
  message(STATUS "Installing the npm packages of ${DIR}")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${DIR} COMMAND_ERROR_IS_FATAL ANY)
endif()
file(SHA256 ${DIR}/node_modules/.package-lock.json installed)
set(old "")
if(EXISTS ${RECORD})
  file(READ ${RECORD} old)
endif()
if(NOT old STREQUAL "${installed}\n")
  file(WRITE ${RECORD} "${installed}\n")
endif()
