# The portable ZIP archive as CPack makes it from this build, unpacked below a folder with a
# non-ASCII name: it carries every library a desktop's base lacks, with their licence texts, finds
# them through its RUNPATH, and runs (--version, then a real start on the display that makes its
# database and ends on SIGTERM) in a private mount namespace in which the system's copies of the
# bundled libraries are hidden. A program without the folder's lib/ must fail there, which shows
# the copies really are hidden. No namespace is a failure.
# Arguments: QM_BUILD_DIR, QM_WORK_DIR, QM_VERSION. Needs DISPLAY (run under xvfb-run).
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${QM_WORK_DIR}")
execute_process(COMMAND cpack -G ZIP -B "${QM_WORK_DIR}/cpack" WORKING_DIRECTORY "${QM_BUILD_DIR}"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_zip "${QM_WORK_DIR}/cpack/quillmark-${QM_VERSION}-portable.zip")
if(NOT _rc EQUAL 0 OR NOT EXISTS "${_zip}")
  message(FATAL_ERROR "cpack made no portable archive (${_rc}):\n${_out}${_err}")
endif()
set(_unpacked "${QM_WORK_DIR}/Tragbar Ünïcødé €")
file(MAKE_DIRECTORY "${_unpacked}")
execute_process(COMMAND unzip -q "${_zip}" -d "${_unpacked}" RESULT_VARIABLE _rc COMMAND_ECHO NONE)
set(_dir "${_unpacked}/quillmark-${QM_VERSION}-portable")
set(_program "${_dir}/quillmark-portable")
if(NOT _rc EQUAL 0 OR NOT EXISTS "${_program}")
  message(FATAL_ERROR "the archive does not unpack into quillmark-${QM_VERSION}-portable/quillmark-portable")
endif()

# What the folder carries: the libraries beside the program, none of the base's, each with a licence.
execute_process(COMMAND readelf -d "${_program}" OUTPUT_VARIABLE _dynamic COMMAND_ERROR_IS_FATAL ANY)
if(NOT _dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/lib\\]")
  message(FATAL_ERROR "the program does not look for its libraries in $ORIGIN/lib:\n${_dynamic}")
endif()
if(_dynamic MATCHES "libmd4c|libsqlcipher")
  message(FATAL_ERROR "md4c and SQLCipher are to be linked into the program:\n${_dynamic}")
endif()
file(GLOB _bundled RELATIVE "${_dir}/lib" "${_dir}/lib/*")
foreach(_needed libwx_baseu-3.2.so.0 libwx_gtk3u_core-3.2.so.0 libwxsqlite3-3.2.so.0 libhunspell-1.7.so.0)
  if(NOT _needed IN_LIST _bundled)
    message(FATAL_ERROR "lib/ lacks ${_needed}: ${_bundled}")
  endif()
endforeach()
foreach(_lib IN LISTS _bundled)
  if(_lib MATCHES "^(ld-linux|libc\\.|libm\\.|libstdc\\+\\+|libgcc_s|libgtk-3|libgdk-3|libglib-2|libgobject-2|libgio-2|libX11|libxcb|libfontconfig|libssl|libcrypto|libcurl)")
    message(FATAL_ERROR "lib/ carries ${_lib}, which a desktop has and updates itself")
  endif()
  execute_process(COMMAND readelf -d "${_dir}/lib/${_lib}" OUTPUT_VARIABLE _lib_dynamic COMMAND_ERROR_IS_FATAL ANY)
  if(NOT _lib_dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN\\]")
    message(FATAL_ERROR "lib/${_lib} does not look for its neighbours in $ORIGIN")
  endif()
endforeach()
foreach(_licence libwxbase3.2-1 libwxgtk3.2-1 libwxsqlite3-3.2-0 libhunspell-1.7-0)
  file(READ "${_dir}/licences/${_licence}.txt" _text)
  if(NOT _text MATCHES "Copyright")
    message(FATAL_ERROR "licences/${_licence}.txt holds no licence text")
  endif()
endforeach()

# The system's copies of the bundled libraries, as the loader would find them.
execute_process(COMMAND ldconfig -p OUTPUT_VARIABLE _cache COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _cache "${_cache}")
set(_hidden)
foreach(_line IN LISTS _cache)
  if(_line MATCHES "^[ \t]*([^ \t]+) \\(libc6,x86-64[^)]*\\) => (/.+)$" AND CMAKE_MATCH_1 IN_LIST _bundled)
    file(REAL_PATH "${CMAKE_MATCH_2}" _real)
    list(APPEND _hidden "${_real}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _hidden)
list(LENGTH _hidden _count)
if(_count LESS 4)
  message(FATAL_ERROR "the system has too few copies of the bundled libraries to hide: ${_hidden}")
endif()

# The same program without its libraries, as the control.
file(MAKE_DIRECTORY "${QM_WORK_DIR}/bare" "${QM_WORK_DIR}/home" "${QM_WORK_DIR}/runtime")
file(COPY "${_program}" DESTINATION "${QM_WORK_DIR}/bare")
file(CHMOD "${QM_WORK_DIR}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Not a first run, and no global hot key on the shared display.
file(WRITE "${_dir}/quillmark3.cfg"
     "[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\n[Stat]\nRuns=1\n[updates]\nWhatsNewVersion=${QM_VERSION}\n")
if("$ENV{DISPLAY}" STREQUAL "")
  message(FATAL_ERROR "no DISPLAY for the real start (run under xvfb-run)")
endif()

set(_script [=[
set -u
dir="$1"; bare="$2"; version="$3"; shift 3
mount --make-rprivate / || { echo "no private mounts"; exit 10; }
for lib in "$@"; do
  mount --bind /dev/null "$lib" || { echo "cannot hide $lib"; exit 11; }
done
if out="$("$bare" --version 2>&1)"; then echo "the program without lib/ ran: $out"; exit 12; fi
case "$out" in *"cannot open shared object"*|*"file too short"*) ;; *) echo "control: $out"; exit 13 ;; esac
out="$("$dir/quillmark-portable" --version 2>&1)" || { echo "--version: $out"; exit 14; }
[ "$out" = "Quillmark $version" ] || { echo "--version printed: $out"; exit 15; }
"$dir/quillmark-portable" >"$dir/../start.log" 2>&1 &
pid=$!
tries=0
until [ -s "$dir/notes2.db" ] && xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null; echo "no window and database:"; cat "$dir/../start.log"; exit 16
  fi
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || { echo "ended with $rc:"; cat "$dir/../start.log"; exit 17; }
echo "ran with only its own libraries"
]=])
execute_process(
  COMMAND env -u LD_LIBRARY_PATH -u WAYLAND_DISPLAY HOME=${QM_WORK_DIR}/home
          XDG_CONFIG_HOME=${QM_WORK_DIR}/home/.config XDG_DATA_HOME=${QM_WORK_DIR}/home/.local/share
          XDG_RUNTIME_DIR=${QM_WORK_DIR}/runtime NO_AT_BRIDGE=1
          unshare --map-root-user --mount sh -c "${_script}" sh "${_dir}" "${QM_WORK_DIR}/bare/quillmark-portable"
          "${QM_VERSION}" ${_hidden}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 300)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the unpacked folder in a namespace without the system's copies (${_rc}):\n${_out}${_err}")
endif()
message(STATUS "${_out}")
file(REMOVE_RECURSE "${QM_WORK_DIR}")
