#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (run as root).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

pkgs=(cmake ninja-build g++ clang googletest
      g++-mingw-w64-i686-posix mingw-w64-i686-dev
      g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
      wine wine64 wine32:i386 xvfb xdotool x11-utils imagemagick
      libimage-exiftool-perl procps util-linux
      prometheus prometheus-node-exporter)
# Wine's X11 driver loads these when it finds them and works without them,
# with less: no Xinerama means one monitor, no XRandR no display modes. Wine
# only recommends them, so each of its halves gets them here.
for arch in amd64 i386; do
  for lib in libxinerama1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxrender1 libxxf86vm1 libxfixes3; do
    pkgs+=("$lib:$arch")
  done
done

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  rm -f /var/lib/apt/periodic/update-success-stamp
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # The tests start their own Prometheus and node_exporter on 127.0.0.1; the
  # services the packages start (on every address) are not wanted.
  if [ -d /run/systemd/system ]; then
    for service in prometheus prometheus-node-exporter; do
      case " ${missing[*]} " in *" $service "*) systemctl disable --now "$service" >/dev/null 2>&1 || true ;; esac
    done
  fi
fi
