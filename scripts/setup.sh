#!/usr/bin/env bash
# Installs what building and testing Twinfold needs on a Debian machine, if it is missing.
# Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev libgmock-dev
          xvfb xauth xdotool imagemagick openbox x11-utils
          # the manual pages, the completion, the metainfo, the MIME type of saved lists and the
          # Debian packages, and their tests
          man-db groff-base bsdextrautils bash-completion pkg-config appstream desktop-file-utils
          libxml2-utils dpkg-dev lintian shared-mime-info xdg-utils libfile-mimeinfo-perl
          # hashing in the duplicate pass
          libxxhash-dev
          # the fingerprint cache
          libsqlite3-dev
          # the name sort's collation keys
          libicu-dev
          # the copy-on-write tests' loop images (btrfs, XFS, ext4) and their mounts
          btrfs-progs xfsprogs e2fsprogs mount)
if [ "${TWINFOLD_BENCH_PEERS:-0}" = 1 ]; then
  packages+=(fdupes jdupes rmlint rdfind duff time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
