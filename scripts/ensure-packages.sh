#!/usr/bin/env bash
# Installs the packages of the lists given (default scripts/packages.txt)
# that are not installed yet. Touches apt only when something is missing, so
# repeated runs cost nothing.
set -euo pipefail

lists=("$@")
((${#lists[@]})) || lists=("$(dirname "$0")/packages.txt")
# Names that installed packages provide count as installed: a Node.js build
# that bundles npm provides (and conflicts with) the separate npm package.
provided=$(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null |
  sed -n 's/^ii *|//p' | tr ',' '\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//')
missing=()
while read -r package; do
  package=${package%%#*}
  package=${package//[[:space:]]/}
  [[ -z $package ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] && continue
  grep -qxF "$package" <<<"$provided" || missing+=("$package")
done < <(cat "${lists[@]}")

((${#missing[@]} == 0)) && exit 0

if ((EUID != 0)); then
  echo "missing packages: ${missing[*]}; install them as root (sudo $0)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install on this machine holds the dpkg lock for a while; wait.
lock_wait=(-o DPkg::Lock::Timeout=900)
apt-get "${lock_wait[@]}" update -q
apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
