# Builds the web interface into webui/private of the build folder (and its copy in webui/public) and
# compiles it into the shell as brotli-compressed assets.
set(KIVO_WEBUI_SRC ${CMAKE_SOURCE_DIR}/webui)
set(KIVO_WEBUI_OUT ${CMAKE_BINARY_DIR}/webui/private)
set(KIVO_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets_data.cpp)

add_executable(kivo_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_compile_features(kivo_embed_assets PRIVATE cxx_std_20)
target_link_libraries(kivo_embed_assets PRIVATE PkgConfig::BROTLI)
set_target_properties(kivo_embed_assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

if(KIVO_BUILD_WEBUI)
  find_program(NPM npm REQUIRED)
  # The web interface's build settings; a change rebuilds it.
  set(KIVO_WEBUI_SETTINGS ${CMAKE_BINARY_DIR}/generated/webui_settings.txt)
  file(CONFIGURE OUTPUT ${KIVO_WEBUI_SETTINGS} CONTENT "KIVO_SITE_URL=${KIVO_SITE_URL}\nKIVO_DOWNLOAD_SITE_URL=${KIVO_DOWNLOAD_SITE_URL}\n")
  file(GLOB_RECURSE KIVO_WEBUI_INPUTS CONFIGURE_DEPENDS
    ${KIVO_WEBUI_SRC}/src/*
    ${KIVO_WEBUI_SRC}/public/*)
  # What only the tests read does not reach the page.
  list(FILTER KIVO_WEBUI_INPUTS EXCLUDE REGEX "(\\.test\\.ts|\\.fuzz\\.ts|/test_support\\.ts)$|/fixtures/")
  list(APPEND KIVO_WEBUI_INPUTS
    ${KIVO_WEBUI_SRC}/index.html ${KIVO_WEBUI_SRC}/vite.config.ts
    ${KIVO_WEBUI_SRC}/svelte.config.js ${KIVO_WEBUI_SRC}/tsconfig.json
    ${KIVO_WEBUI_SRC}/package.json ${KIVO_WEBUI_SRC}/package-lock.json
    ${KIVO_WEBUI_SETTINGS})
  # The npm packages, installed when node_modules does not hold those of the lock file; the check
  # runs at every build and rebuilds the page only when what is installed changed.
  find_program(NODE node REQUIRED)
  set(KIVO_WEBUI_PACKAGES ${CMAKE_BINARY_DIR}/generated/webui_packages.txt)
  add_custom_target(kivo_webui_packages
    COMMAND ${CMAKE_COMMAND} -DNODE=${NODE} -DNPM=${NPM}
            -DLOCK_MATCHES=${CMAKE_SOURCE_DIR}/scripts/lock-matches.mjs -DDIR=${KIVO_WEBUI_SRC}
            -DRECORD=${KIVO_WEBUI_PACKAGES} -P ${CMAKE_SOURCE_DIR}/cmake/npm_packages.cmake
    BYPRODUCTS ${KIVO_WEBUI_PACKAGES}
    VERBATIM)
  # The page in webui/private and its copy in webui/public (scripts/build-webui.mjs).
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/webui.stamp
    COMMAND ${CMAKE_COMMAND} -E env KIVO_SITE_URL=${KIVO_SITE_URL} KIVO_DOWNLOAD_SITE_URL=${KIVO_DOWNLOAD_SITE_URL}
            ${NODE} ${CMAKE_SOURCE_DIR}/scripts/build-webui.mjs ${CMAKE_BINARY_DIR}/webui
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/webui.stamp
    WORKING_DIRECTORY ${KIVO_WEBUI_SRC}
    DEPENDS ${KIVO_WEBUI_INPUTS} ${KIVO_WEBUI_PACKAGES} ${CMAKE_SOURCE_DIR}/scripts/build-webui.mjs
    COMMENT "Building the web interface"
    VERBATIM)
  set(KIVO_WEBUI_STAMP ${CMAKE_BINARY_DIR}/webui.stamp)
else()
  set(KIVO_WEBUI_STAMP "")
endif()

add_custom_command(
  OUTPUT ${KIVO_ASSETS_CPP}
  COMMAND kivo_embed_assets ${KIVO_WEBUI_OUT} ${KIVO_ASSETS_CPP}
  DEPENDS kivo_embed_assets ${KIVO_WEBUI_STAMP}
  COMMENT "Embedding the web interface"
  VERBATIM)
add_custom_target(kivo_webui DEPENDS ${KIVO_ASSETS_CPP})
set(KIVO_GENERATED_SOURCES ${KIVO_ASSETS_CPP})
