# Libraries come from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)

# The folder scripts/setup fills in the user's cache: $ENV{<envvar>} when set, else
# <cache>/quillmark/<sub>.
function(qm_setup_cache_folder out envvar sub)
  if(NOT "$ENV{${envvar}}" STREQUAL "")
    set(_folder "$ENV{${envvar}}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_folder "$ENV{XDG_CACHE_HOME}/quillmark/${sub}")
  else()
    set(_folder "$ENV{HOME}/.cache/quillmark/${sub}")
  endif()
  set(${out} "${_folder}" PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)

find_program(WX_CONFIG wx-config REQUIRED)
execute_process(COMMAND ${WX_CONFIG} --cxxflags OUTPUT_VARIABLE _wx_cxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${WX_CONFIG} --libs base OUTPUT_VARIABLE _wx_base OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${WX_CONFIG} --libs core,base OUTPUT_VARIABLE _wx_core OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${WX_CONFIG} --libs std,aui,stc,html,qa,net,xml OUTPUT_VARIABLE _wx_gui OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_wx_cxx UNIX_COMMAND "${_wx_cxx}")
separate_arguments(_wx_base UNIX_COMMAND "${_wx_base}")
separate_arguments(_wx_core UNIX_COMMAND "${_wx_core}")
separate_arguments(_wx_gui UNIX_COMMAND "${_wx_gui}")

# wx headers are included as system headers so their warnings stay out of ours.
set(_wx_defs "")
set(_wx_incs "")
set(_wx_opts "")
foreach(f IN LISTS _wx_cxx)
  if(f MATCHES "^-I(.*)")
    list(APPEND _wx_incs "${CMAKE_MATCH_1}")
  elseif(f MATCHES "^-D(.*)")
    list(APPEND _wx_defs "${CMAKE_MATCH_1}")
  else()
    list(APPEND _wx_opts "${f}")
  endif()
endforeach()

add_library(qm_wxbase INTERFACE)
target_include_directories(qm_wxbase SYSTEM INTERFACE ${_wx_incs})
target_compile_definitions(qm_wxbase INTERFACE ${_wx_defs})
target_compile_options(qm_wxbase INTERFACE ${_wx_opts})
target_link_libraries(qm_wxbase INTERFACE ${_wx_base})

# The window-free library: the base library and the core one (images, colours), nothing else.
add_library(qm_wxlogic INTERFACE)
target_link_libraries(qm_wxlogic INTERFACE qm_wxbase ${_wx_core})

add_library(qm_wxgui INTERFACE)
target_link_libraries(qm_wxgui INTERFACE qm_wxbase ${_wx_gui})

# For the layer check: where wxWidgets' headers and libraries are.
set(QM_WX_INCLUDE_DIRS ${_wx_incs})
foreach(f IN LISTS _wx_base)
  if(f MATCHES "^-L(.*)")
    set(QM_WX_LIBRARY_DIR "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT QM_WX_LIBRARY_DIR)
  execute_process(COMMAND ${WX_CONFIG} --prefix OUTPUT_VARIABLE _wx_prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QM_WX_LIBRARY_DIR "${_wx_prefix}/lib")
endif()

# SQLCipher 4.6.1 (SQLite 3.46.1), built by scripts/setup from Debian 13's source package into the
# cache, is linked whole into every executable, so that it answers wxSQLite3's calls in place of the
# system's plain SQLite.
qm_setup_cache_folder(_sqlcipher_default QUILLMARK_SQLCIPHER_DIR sqlcipher-4.6.1)
set(QM_SQLCIPHER_DIR "${_sqlcipher_default}" CACHE PATH "Folder of the SQLCipher build made by scripts/setup")
if(NOT EXISTS "${QM_SQLCIPHER_DIR}/lib/libsqlcipher.a")
  message(FATAL_ERROR "SQLCipher 4.6.1 not found in ${QM_SQLCIPHER_DIR} (run scripts/setup)")
endif()
set(SQLCIPHER_STATIC "${QM_SQLCIPHER_DIR}/lib/libsqlcipher.a")
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_library(qm_sqlcipher INTERFACE)
target_include_directories(qm_sqlcipher SYSTEM BEFORE INTERFACE "${QM_SQLCIPHER_DIR}/include/sqlcipher")
target_compile_definitions(qm_sqlcipher INTERFACE SQLITE_HAS_CODEC)
target_link_libraries(qm_sqlcipher INTERFACE
  "-Wl,--whole-archive" ${SQLCIPHER_STATIC} "-Wl,--no-whole-archive"
  OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

pkg_check_modules(WXSQLITE3 REQUIRED IMPORTED_TARGET wxsqlite3-3.2)
find_library(WXSQLITE3_LIB wxsqlite3-3.2 REQUIRED)
add_library(qm_wxsqlite3 INTERFACE)
target_include_directories(qm_wxsqlite3 SYSTEM INTERFACE /usr/include/wx-3.2)
target_link_libraries(qm_wxsqlite3 INTERFACE qm_sqlcipher ${WXSQLITE3_LIB})

# md4c 0.5.2, built by scripts/setup from Debian 13's source package into the cache, linked statically.
qm_setup_cache_folder(_md4c_default QUILLMARK_MD4C_DIR md4c-0.5.2)
set(QM_MD4C_DIR "${_md4c_default}" CACHE PATH "Folder of the md4c build made by scripts/setup")
if(NOT EXISTS "${QM_MD4C_DIR}/lib/libmd4c.a")
  message(FATAL_ERROR "md4c 0.5.2 not found in ${QM_MD4C_DIR} (run scripts/setup)")
endif()
add_library(qm_md4c INTERFACE)
target_include_directories(qm_md4c SYSTEM BEFORE INTERFACE "${QM_MD4C_DIR}/include")
target_link_libraries(qm_md4c INTERFACE "${QM_MD4C_DIR}/lib/libmd4c-html.a" "${QM_MD4C_DIR}/lib/libmd4c.a")
# The CommonMark examples from md4c's source, for the tests (which fail without them).
set(QM_COMMONMARK_EXAMPLES "${QM_MD4C_DIR}/share/commonmark-examples.txt")
pkg_check_modules(HUNSPELL IMPORTED_TARGET hunspell)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED)

if(QM_BUILD_GUI)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xtst xfixes)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(GTK3_UNIX_PRINT REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
endif()

find_package(GTest REQUIRED)
if(QM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Fluent icons, fetched by scripts/setup outside the source tree.
qm_setup_cache_folder(_icons_default QUILLMARK_ICONS_DIR fluent-icons)
set(QM_FLUENT_ICONS_DIR "${_icons_default}/node_modules/@fluentui/svg-icons"
    CACHE PATH "Folder of the @fluentui/svg-icons package")

# Clipboard changes on Wayland: the wlr data-control protocol over libwayland-client. Debian ships the
# protocol's description with the wlr-protocols inside librust-wayland-protocols-dev.
if(QM_BUILD_GUI)
  pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
  find_program(QM_WAYLAND_SCANNER wayland-scanner REQUIRED)
  file(GLOB _data_control_xml
       "/usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/wlr-data-control-unstable-v1.xml")
  list(SORT _data_control_xml)
  list(POP_BACK _data_control_xml QM_DATA_CONTROL_XML)
  set(QM_DATA_CONTROL_XML "${QM_DATA_CONTROL_XML}" CACHE FILEPATH "wlr-data-control-unstable-v1.xml")
  if(NOT EXISTS "${QM_DATA_CONTROL_XML}")
    message(FATAL_ERROR "wlr-data-control-unstable-v1.xml not found (Debian: librust-wayland-protocols-dev)")
  endif()
endif()
