#!/bin/sh
# Compiler launcher of the layer-checked libraries: runs the compile command
# and keeps a copy of its dependency file (the path after -MF) as
# <depfile>.layers, with the compile's working folder on its first line. Ninja
# deletes the compiler's own file once it has read it; the layer check reads
# the copy. A compile without a dependency file fails.
dep=
prev=
for arg in "$@"; do
  [ "$prev" = "-MF" ] && dep=$arg
  prev=$arg
done
"$@" || exit $?
if [ -z "$dep" ] || [ ! -f "$dep" ]; then
  echo "KeepDepfile.sh: the compile wrote no dependency file (-MF)" >&2
  exit 1
fi
{ printf '%s\n' "$PWD" && cat "$dep"; } > "$dep.layers.tmp" && mv -f "$dep.layers.tmp" "$dep.layers"
