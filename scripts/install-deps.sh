#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need on Debian 12. Safe to run twice:
# a second run only checks and returns.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps_prefix="${PEL_DEPS_PREFIX:-$here/.deps}"

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format-14 mold
  qt6-base-dev qt6-charts-dev qt6-svg-dev qt6-httpserver-dev qt6-image-formats-plugins
  libqt6opengl6-dev qt6-websockets-dev libqt6svg6
  qtkeychain-qt6-dev qcoro-qt6-dev nlohmann-json3-dev
  libssl-dev libcurl4-openssl-dev libmpv-dev libexiv2-dev libheif-dev
  libzip-dev zipcmp zipmerge ziptool zlib1g-dev
  ffmpeg espeak-ng tesseract-ocr tesseract-ocr-eng libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth python3-aiosmtpd fonts-dejavu-core dbus-daemon dbus-x11 gnome-keyring libsecret-tools libsecret-1-0
  libpcre2-dev binutils util-linux coreutils libsentencepiece-dev sentencepiece rclone
)
backports_packages=(libsqlcipher-dev libsqlcipher1 sqlcipher)
# `--fuzz` adds the compiler and fuzzing runtime of the harnesses (make fuzz).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}" "${backports_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The mirror that the machine already uses for bookworm; no host is named here.
bookworm_mirror() {
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/{u=$2} /^Suites:/{ for(i=2;i<=NF;i++) if($i=="bookworm") {print u; exit} }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "install-deps: no bookworm entry found in the apt sources" >&2; exit 1; }
  printf '%s\n' "$uri"
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  mirror=$(bookworm_mirror)
  bp=/etc/apt/sources.list.d/pelorin-backports.sources
  if [ ! -f "$bp" ]; then
    as_root tee "$bp" >/dev/null <<SRC
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
  as_root apt-get install -y -qq --no-install-recommends -t bookworm-backports "${backports_packages[@]}" >/dev/null
  # Build machines can be short of disk; the downloaded archives are not needed again.
  as_root apt-get clean
  ver=$(echo 'PRAGMA cipher_version;' | sqlcipher :memory: 2>/dev/null | tail -n1)
  case "$ver" in
    4.*) ;;
    *) echo "install-deps: SQLCipher 4 expected, found '${ver:-none}'" >&2; exit 1 ;;
  esac
fi

# The S3-compatible peer of the cloud backup tests comes from the npm registry;
# without it those tests are skipped, so a failure here only warns.
if ! command -v s3rver >/dev/null 2>&1; then
  if ! command -v npm >/dev/null 2>&1; then
    { as_root apt-get update -qq && as_root apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null; } ||
      echo "install-deps: npm could not be installed; the S3 backup tests will be skipped" >&2
  fi
  if command -v npm >/dev/null 2>&1; then
    as_root npm install -g --silent s3rver@3.7.1 >/dev/null ||
      echo "install-deps: s3rver could not be installed; the S3 backup tests will be skipped" >&2
  fi
fi

# Speech engine headers: the packages live only in Debian's development suite and
# their libraries need a newer C library, so only headers and build files are
# unpacked into a private prefix, through an apt set-up of our own.
whisper_stamp="$deps_prefix/whisper/.done"
if [ ! -f "$whisper_stamp" ]; then
  mirror=$(bookworm_mirror)
  aptdir="$deps_prefix/apt"
  mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/etc/sources.list.d" "$aptdir/etc/preferences.d" "$deps_prefix/whisper"
  cat > "$aptdir/etc/sources.list" <<SRC
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror sid main
SRC
  : > "$aptdir/status"
  aptopts=(-o Dir::Etc="$aptdir/etc" -o Dir::Etc::SourceList="$aptdir/etc/sources.list"
           -o Dir::Etc::SourceParts="$aptdir/etc/sources.list.d" -o Dir::Etc::PreferencesParts="$aptdir/etc/preferences.d"
           -o Dir::State="$aptdir" -o Dir::State::Lists="$aptdir/lists" -o Dir::State::status="$aptdir/status"
           -o Dir::Cache="$aptdir/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root
           -o Acquire::Languages=none)
  apt-get "${aptopts[@]}" update -qq
  (cd "$aptdir/cache/archives" && apt-get "${aptopts[@]}" download libwhisper-dev libggml-dev >/dev/null)
  tmp=$(mktemp -d)
  for deb in "$aptdir"/cache/archives/*.deb; do
    dpkg-deb -x "$deb" "$tmp"
  done
  # Headers and build descriptions only; the packaged libraries cannot run here.
  mkdir -p "$deps_prefix/whisper/include" "$deps_prefix/whisper/lib"
  cp -a "$tmp/usr/include/." "$deps_prefix/whisper/include/"
  find "$tmp/usr/lib" \( -name '*.pc' -o -name '*.cmake' \) -print0 | while IFS= read -r -d '' f; do
    rel="${f#"$tmp"/usr/lib/}"; rel="${rel#*-linux-gnu/}"
    mkdir -p "$deps_prefix/whisper/lib/$(dirname "$rel")"; cp -a "$f" "$deps_prefix/whisper/lib/$rel"
  done
  rm -rf "$tmp" "$aptdir/lists" "$aptdir/cache/archives"/*.deb
  touch "$whisper_stamp"
fi
