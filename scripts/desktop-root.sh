#!/usr/bin/env bash
# Runs a command in a throwaway copy of this machine, for checking the suite on a desktop's packages
# without installing them: an overlay over / whose changes go to a folder of ours, in a mount
# namespace of its own, with the folder holding this checkout, /tmp, /proc, /sys and /dev shared.
# Needs root.
#   scripts/desktop-root.sh DIR COMMAND...   runs COMMAND there; DIR keeps the changes between runs
#   rm -rf DIR                               throws them away
# e.g. scripts/desktop-root.sh /var/tmp/desktop-root apt-get install -y xdg-desktop-portal-gnome
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DIR COMMAND..." >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root" >&2; exit 2; }
dir=$(realpath -m "$1")
shift
# The checkout's parent: the build trees and what lies beside the checkout stay reachable.
beside=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$dir/upper" "$dir/work" "$dir/root"
# shellcheck disable=SC2016
exec unshare -m --propagation private bash -c '
set -euo pipefail
dir=$1; here=$2; beside=$3; shift 3
root=$dir/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$dir/upper,workdir=$dir/work" "$root"
mount --rbind /proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/run"
for shared in "$beside" /tmp; do
    if [ "$shared" != / ]; then mount --bind "$shared" "$root$shared"; fi
done
# Packages installed here start no services.
printf "#!/bin/sh\nexit 101\n" >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
# The copy becomes the root of this namespace, not a chroot: user namespaces (a sandbox) are refused
# to chrooted processes.
mkdir -p "$root/.old-root"
cd "$root"
pivot_root . .old-root
umount -l /.old-root
exec chroot / bash -c "cd \"\$1\" 2>/dev/null || cd /; shift; exec \"\$@\"" bash "$here" "$@"
' bash "$dir" "$PWD" "$beside" "$@"
