#!/bin/sh
# Fails when a library reaches above its layer. The layers, bottom up:
#   base/ (nothing of ours) <- platform/ <- core/ (no widgets) <- ui/ <- host/ (the window)
#   docview/ (documents: widgets and cmark, nothing of ours but base/) <- ui/
#   cli/ stands on core/ beside ui/.
# The link graph enforces the same; this names the offending include at once.
set -eu
cd "$(dirname "$0")/.."
status=0
check() {
  layer=$1 pattern=$2
  found=$(git ls-files "$layer/*.cpp" "$layer/*.h" | xargs grep -nE "^#include [<\"]($pattern)" || true)
  if [ -n "$found" ]; then
    echo "$layer/ reaches above its layer:"
    echo "$found"
    status=1
  fi
}
check base 'platform/|core/|ui/|host/|cli/|QtWidgets|QtGui|QWidget'
check platform 'core/|ui/|host/|cli/|QtWidgets|QWidget'
check core 'ui/|host/|cli/|docview/|QtWidgets|QWidget|QApplication'
check docview 'platform/|core/|ui/|host/|cli/'
check ui 'host/|cli/'
check cli 'ui/|host/|QtWidgets|QWidget'
exit $status
