#!/bin/sh
# Checks the Debian package as a user's machine would see it: builds it, makes a clean Debian 12
# root with debootstrap, lets apt install the package there with the dependencies it declares,
# runs `ostrakon-cli --version` and starts the window under Xvfb from the installed files.
# Needs root, network access and a few minutes; not part of the test command.
# Usage: ./scripts/check-package.sh [MIRROR] (by default the Debian mirror this machine's own
# apt sources name, so that the root is made from what the machine uses)
set -eu
cd "$(dirname "$0")/.."
# The first archive of the bookworm suite in the apt sources, in either format.
machine_mirror() {
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -e "$sources" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      /(^|\n)Suites:[^\n]*bookworm( |\n|$)/ && !/(^|\n)Enabled: *no/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, " "); print f[2]; exit } }' "$sources"
  done
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$list" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { if ($(i + 1) == "bookworm") print $i; break } }' "$list"
  done
}
mirror=${1:-$(machine_mirror | head -n 1)}
if [ -z "$mirror" ]; then
  echo "No Debian 12 (bookworm) archive in this machine's apt sources: name a mirror, e.g. ./scripts/check-package.sh URL" >&2
  exit 2
fi
./scripts/package.sh
package=$(ls build-package/package/ostrakon_*.deb)
command -v debootstrap >/dev/null 2>&1 || \
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap

root=$(mktemp -d /var/tmp/ostrakon-package-check.XXXXXX)
cleanup() {
  umount -l "$root/proc" 2>/dev/null || true
  umount -l "$root/dev" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT INT TERM

echo "== debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || {
  tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A machine that reaches the network through an intercepting proxy trusts its certificate.
for ca in /usr/local/share/ca-certificates/*.crt; do
  [ -e "$ca" ] && mkdir -p "$root/usr/local/share/ca-certificates" && cp "$ca" "$root/usr/local/share/ca-certificates/"
done
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp "$package" "$root/tmp/ostrakon.deb"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"
}
echo "== apt installs the package and what it declares"
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q --no-install-recommends /tmp/ostrakon.deb xvfb xauth >/dev/null

echo "== ostrakon-cli --version"
in_root ostrakon-cli --version
echo "== ostrakon --version"
in_root ostrakon --version
echo "== the window under Xvfb"
in_root sh -c '
  Xvfb :42 -screen 0 1280x800x24 >/dev/null 2>&1 & xvfb=$!
  sleep 2
  DISPLAY=:42 XDG_RUNTIME_DIR=/tmp ostrakon >/tmp/window.log 2>&1 & window=$!
  sleep 8
  if kill -0 $window 2>/dev/null; then
    echo "the window runs (pid $window)"; status=0
  else
    wait $window; echo "the window ended with status $?:"; cat /tmp/window.log; status=1
  fi
  kill $window 2>/dev/null; kill $xvfb 2>/dev/null
  exit $status'
echo "== package check passed"
