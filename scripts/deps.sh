#!/usr/bin/env bash
# Builds the third-party libraries Velisk links, as static libraries for
# x86_64-w64-mingw32, from Debian source packages.
#
#   scripts/deps.sh                 build (once) and print the prefix
#   scripts/deps.sh --print-prefix  print the prefix without building
#
# The last line on stdout is the absolute install prefix; everything else goes
# to stderr. The prefix is $VELISK_CACHE/deps-<key> (default cache
# ~/.cache/velisk), where <key> hashes the package list, this script, the files
# under scripts/deps/ and the project's toolchain file, so editing any of them
# yields a fresh prefix. Downloaded source packages stay in
# $VELISK_CACHE/sources/<pkg>_<version>/ so a rebuild works without the mirror.
set -euo pipefail

# "source-package version": a Debian version is a pin (tried first, a WARNING
# if another one had to be used); "newest" takes the newest one that downloads.
readonly PACKAGES=(
  "zlib 1:1.3.dfsg+really1.3.2-3"
  "libdeflate newest"
  "libwebp 1.6.0-0.1"
  "dav1d newest"
  "aom 3.14.1-1"
  "libyuv newest"
  "libavif 1.4.2-1"
  "googletest newest"
  "lodepng newest"
  "libstb newest"
  "qoi newest"
  "wxwidgets3.2 newest"
)

readonly HOST=x86_64-w64-mingw32
readonly CC_HOST=$HOST-gcc-posix
readonly CXX_HOST=$HOST-g++-posix

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$script_dir")
readonly script_dir repo_dir

log() { printf 'deps: %s\n' "$*" >&2; }
die() { log "ERROR: $*"; exit 1; }

# --- cache key and prefix -----------------------------------------------------

key_material() {
  printf '%s\n' "${PACKAGES[@]}"
  sha256sum <"$script_dir/deps.sh"
  if [[ -d $script_dir/deps ]]; then
    (cd "$script_dir" && find deps -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
  fi
  sha256sum <"$repo_dir/cmake/mingw-w64-x86_64.cmake"
}

cache=$(realpath -m -- "${VELISK_CACHE:-${HOME:?}/.cache/velisk}")
key=$(key_material | sha256sum | cut -c1-12)
prefix=$cache/deps-$key
readonly cache key prefix

case "${1:-}" in
  --print-prefix) printf '%s\n' "$prefix"; exit 0 ;;
  "") ;;
  *) die "usage: $0 [--print-prefix]" ;;
esac

if [[ -f $prefix/.complete ]]; then
  printf '%s\n' "$prefix"
  exit 0
fi

mkdir -p "$cache/sources"
# One build per cache at a time; a second caller waits and then finds it done.
exec 9>"$cache/.deps.lock"
flock 9
if [[ -f $prefix/.complete ]]; then
  printf '%s\n' "$prefix"
  exit 0
fi

readonly STAGE=$prefix.partial
readonly WORK=$cache/work-$key
readonly LOGS=$WORK/logs
JOBS=$(nproc)
readonly JOBS
export VELISK_DEPS_STAGE=$STAGE
# Only our own .pc files: the build machine's would describe Linux libraries.
export PKG_CONFIG_LIBDIR=$STAGE/lib/pkgconfig
export PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR

# --- tools ----------------------------------------------------------------------

check_tools() {
  local tool missing=()
  if ! command -v dpkg-source >/dev/null; then
    log "installing dpkg-dev (for dpkg-source)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends dpkg-dev >&2
  fi
  for tool in "$CC_HOST" "$CXX_HOST" "$HOST-ar" "$HOST-ranlib" cmake ninja meson nasm make \
      pkg-config tar xz apt-get apt-cache dpkg-source; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  ((${#missing[@]} == 0)) || die "missing tools (run the setup script first): ${missing[*]}"
}

# --- Debian source index ------------------------------------------------------

has_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -Eiqs '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources && return 0
  return 1
}

# Prints the URIs: and Signed-By: fields (with continuation lines) of the
# first non-security stanza of the system's debian.sources.
main_archive_fields() {
  awk '
    BEGIN { RS = ""; FS = "\n" }
    {
      uris = ""; signed = ""; field = ""
      for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^#/) { continue }
        if (line ~ /^[ \t]/) {
          if (field == "signed") { signed = signed "\n" line }
          continue
        }
        field = ""
        if (line ~ /^URIs:/) { uris = line }
        else if (line ~ /^Signed-By:/) { signed = line; field = "signed" }
      }
      if (uris != "" && uris !~ /security/) { print uris; if (signed != "") print signed; exit }
    }' /etc/apt/sources.list.d/debian.sources
}

ensure_source_index() {
  local fields
  if ! has_deb_src; then
    [[ -r /etc/apt/sources.list.d/debian.sources ]] ||
      die "no deb-src entry and no /etc/apt/sources.list.d/debian.sources to copy the mirror from"
    fields=$(main_archive_fields)
    [[ $fields == URIs:* ]] || die "could not read URIs: from /etc/apt/sources.list.d/debian.sources"
    log "adding Debian source index: /etc/apt/sources.list.d/velisk-src.sources"
    {
      printf 'Types: deb-src\n'
      printf '%s\n' "$fields" | grep '^URIs:'
      printf 'Suites: bookworm trixie sid\nComponents: main\n'
      printf '%s\n' "$fields" | sed -n '/^Signed-By:/,$p'
    } >/etc/apt/sources.list.d/velisk-src.sources
    apt-get update >&2 || die "apt-get update failed"
  elif [[ -z $(listed_versions zlib) ]]; then
    log "source index empty; running apt-get update"
    apt-get update >&2 || log "apt-get update failed; falling back to cached sources"
  fi
}

# --- fetching -----------------------------------------------------------------

listed_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null |
    awk -v p="$1" '/^Package:/ { cur = $2 } /^Version:/ && cur == p { print $2 }' | sort -u
}

sort_versions_desc() {
  local -a vs=()
  local v i j
  while IFS= read -r v; do [[ -n $v ]] && vs+=("$v"); done
  for ((i = 1; i < ${#vs[@]}; i++)); do
    v=${vs[i]}
    j=$((i - 1))
    while ((j >= 0)) && dpkg --compare-versions "${vs[j]}" lt "$v"; do
      vs[j + 1]=${vs[j]}
      j=$((j - 1))
    done
    vs[j + 1]=$v
  done
  ((${#vs[@]} == 0)) || printf '%s\n' "${vs[@]}"
}

upstream_version() {
  local v=${1#*:}
  [[ $v == *-* ]] && v=${v%-*}
  printf '%s\n' "$v"
}

# The upstream tarball of pkg/version inside dir, or nothing.
upstream_tarball() {
  local dir=$1 pkg=$2 up f
  up=$(upstream_version "$3")
  for f in "$dir/${pkg}_$up.orig.tar."* "$dir/${pkg}_$up.tar."*; do
    [[ -f $f && $f != *.asc ]] && { printf '%s\n' "$f"; return 0; }
  done
  return 1
}

# True when file matches the SHA-256 the source index lists for pkg/version.
# apt checks every file of a complete download itself; this covers the upstream
# tarball kept from a download that failed part-way.
index_checksum_ok() {
  local pkg=$1 v=$2 file=$3 want
  want=$(apt-cache showsrc --only-source "$pkg" 2>/dev/null | awk -v v="$v" -v f="${file##*/}" '
    BEGIN { RS = ""; FS = "\n" }
    {
      ver = ""; sums = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Version: /) { ver = substr($i, 10) }
        if ($i ~ /^Checksums-Sha256:/) { sums = 1; continue }
        if ($i !~ /^ /) { sums = 0 }
        if (sums && ver == v) { split($i, w, " "); if (w[3] == f) { print w[1]; exit } }
      }
    }')
  [[ -n $want && $(sha256sum <"$file" | cut -d' ' -f1) == "$want" ]]
}

# Picks and downloads one version of a source package; writes
# "version state" (state: whole | upstream-only) to $WORK/fetch/<pkg>.
fetch_package() {
  local pkg=$1 want=$2 v dir tmp rc state tarball
  local -a candidates=()
  mapfile -t candidates < <(
    {
      [[ $want != newest ]] && printf '%s\n' "$want"
      { listed_versions "$pkg"
        if [[ -z $(listed_versions "$pkg") ]]; then
          # No index (offline?): whatever is already cached, newest first.
          for dir in "$cache/sources/${pkg}_"*/.fetched; do
            [[ -f $dir ]] && basename "$(dirname "$dir")" | sed "s/^${pkg}_//"
          done
        fi
      } | { grep -vxF -- "$want" || true; } | sort_versions_desc
    } | awk '!seen[$0]++'
  )
  ((${#candidates[@]} > 0)) || die "$pkg: no versions listed by apt-cache showsrc and none cached"

  for v in "${candidates[@]}"; do
    dir=$cache/sources/${pkg}_$v
    if [[ -f $dir/.fetched ]]; then
      state=$(<"$dir/.fetched")
      log "$pkg $v: cached ($state)"
    else
      tmp=$cache/sources/.partial-${pkg}_$v.$$
      rm -rf "$tmp"
      mkdir -p "$tmp"
      rc=0
      (cd "$tmp" && apt-get -q -o APT::Get::Only-Source=true -o Acquire::Retries=2 \
        -o Acquire::http::Timeout=30 source --download-only "$pkg=$v") >>"$LOGS/apt-$pkg.log" 2>&1 || rc=$?
      if ! tarball=$(upstream_tarball "$tmp" "$pkg" "$v"); then
        log "$pkg $v: upstream tarball did not download; trying the next version"
        rm -rf "$tmp"
        continue
      fi
      if ((rc == 0)) && compgen -G "$tmp/*.dsc" >/dev/null; then
        state=whole
      elif index_checksum_ok "$pkg" "$v" "$tarball"; then
        state=upstream-only
        find "$tmp" -maxdepth 1 -type f ! -name "${tarball##*/}" -delete
        log "$pkg $v: Debian packaging did not download; using the upstream tarball alone"
      else
        log "$pkg $v: upstream tarball does not match the source index; trying the next version"
        rm -rf "$tmp"
        continue
      fi
      printf '%s\n' "$state" >"$tmp/.fetched"
      rm -rf "$dir"
      mv "$tmp" "$dir"
      log "$pkg $v: downloaded ($state)"
    fi
    if [[ $want != newest && $v != "$want" ]]; then
      printf 'WARNING: %s: pinned version %s is not available; using %s\n' "$pkg" "$want" "$v" |
        tee -a "$WORK/warnings" >&2
    fi
    printf '%s %s\n' "$v" "$state" >"$WORK/fetch/$pkg"
    return 0
  done
  die "$pkg: none of the versions ${candidates[*]} could be downloaded"
}

fetched_version() { cut -d' ' -f1 "$WORK/fetch/$1"; }

# Unpacks the chosen version of pkg into $WORK/src/<pkg> (Debian patches
# applied when the packaging arrived) and prints that directory.
unpack() {
  local pkg=$1 v state dir dest tarball
  read -r v state <"$WORK/fetch/$pkg"
  dir=$cache/sources/${pkg}_$v
  dest=$WORK/src/$pkg
  rm -rf "$dest"
  mkdir -p "$WORK/src"
  if [[ $state == whole ]]; then
    dpkg-source --no-copy -x "$dir"/*.dsc "$dest" >&2
  else
    tarball=$(upstream_tarball "$dir" "$pkg" "$v")
    mkdir -p "$dest"
    if (($(tar -tf "$tarball" | cut -d/ -f1 | sort -u | wc -l) == 1)); then
      tar -xf "$tarball" -C "$dest" --strip-components=1
    else
      tar -xf "$tarball" -C "$dest"
    fi
  fi
  printf '%s\n' "$dest"
}

copy_licences() {
  local pkg=$1 src=$2 f dst=$STAGE/licenses/$1
  mkdir -p "$dst"
  for f in "$src"/LICENSE* "$src"/LICENCE* "$src"/COPYING* "$src"/PATENTS* "$src"/NOTICE*; do
    [[ -f $f ]] && cp "$f" "$dst/"
  done
  [[ -f $src/debian/copyright ]] && cp "$src/debian/copyright" "$dst/debian-copyright"
  return 0
}

# --- builds -------------------------------------------------------------------

cmake_configure() {
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$WORK/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$script_dir/deps/mingw-deps.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$STAGE" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_INSTALL_INCLUDEDIR=include \
    -DBUILD_SHARED_LIBS=OFF \
    "$@"
}

cmake_build() {
  cmake_configure "$@"
  cmake --build "$WORK/build/$1" -j "$JOBS"
}

build_zlib() {
  local src
  src=$(unpack zlib)
  # Debian's repacked tarball drops contrib/CMakeLists.txt (minizip only),
  # which zlib's top-level CMakeLists adds unconditionally.
  [[ -f $src/contrib/CMakeLists.txt ]] || : >"$src/contrib/CMakeLists.txt"
  cmake_build zlib "$src" -DZLIB_BUILD_SHARED=OFF -DZLIB_BUILD_STATIC=ON -DZLIB_BUILD_TESTING=OFF
  # Library, headers and zlib.pc only: the docs component names RFC texts the
  # repacked tarball no longer has.
  cmake --install "$WORK/build/zlib" --component Development
  # On Windows zlib's CMake calls the static archive libzs.a; FindZLIB and -lz
  # expect libz.a (zlib.pc already says -lz). Its exported CMake files would
  # name libzs.a, so none ship.
  mv "$STAGE/lib/libzs.a" "$STAGE/lib/libz.a"
  copy_licences zlib "$src"
}

build_libdeflate() {
  local src
  src=$(unpack libdeflate)
  if [[ -f $src/CMakeLists.txt ]]; then
    cmake_build libdeflate "$src" -DLIBDEFLATE_BUILD_SHARED_LIB=OFF -DLIBDEFLATE_BUILD_STATIC_LIB=ON \
      -DLIBDEFLATE_BUILD_GZIP=OFF -DLIBDEFLATE_BUILD_TESTS=OFF
    cmake --install "$WORK/build/libdeflate"
    [[ -f $STAGE/lib/libdeflatestatic.a ]] && mv "$STAGE/lib/libdeflatestatic.a" "$STAGE/lib/libdeflate.a"
  else
    # Plain Makefile (1.14): on MinGW it names the static archive
    # libdeflatestatic.lib, and it cannot derive ar from a "-gcc-posix" CC.
    make -C "$src" -j "$JOBS" CC="$CC_HOST" AR="$HOST-ar" libdeflatestatic.lib
    install -D -m644 "$src/libdeflatestatic.lib" "$STAGE/lib/libdeflate.a"
    install -D -m644 "$src/libdeflate.h" "$STAGE/include/libdeflate.h"
  fi
  copy_licences libdeflate "$src"
}

build_libwebp() {
  local src
  src=$(unpack libwebp)
  cmake_build libwebp "$src" \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_BUILD_FUZZTEST=OFF -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_USE_THREAD=ON
  cmake --install "$WORK/build/libwebp"
  rm -rf "$STAGE/share/man"
  copy_licences libwebp "$src"
}

build_dav1d() {
  local src build=$WORK/build/dav1d
  src=$(unpack dav1d)
  # 8-bit only: the viewer refuses AVIF with more than 8 bits per sample when
  # parsing, before dav1d is involved, and the 16-bit templates and assembly
  # would nearly double dav1d's build time.
  meson setup "$build" "$src" --cross-file "$script_dir/deps/mingw-x86_64.meson" \
    --prefix "$STAGE" --libdir lib --includedir include \
    --buildtype release -Doptimization=2 -Db_ndebug=true -Ddefault_library=static \
    -Dbitdepths=8 \
    -Denable_asm=true -Denable_tools=false -Denable_examples=false \
    -Denable_tests=false -Denable_docs=false
  ninja -C "$build" -j "$JOBS"
  meson install -C "$build" --no-rebuild
  copy_licences dav1d "$src"
}

build_aom() {
  local src
  src=$(unpack aom)
  # Encoder only (dav1d decodes). libyuv/WebM only serve aom's own command-line
  # tools, and Debian's patch would make aom link a system libyuv for them.
  cmake_build aom "$src" \
    -DAOM_TARGET_CPU=x86_64 -DENABLE_NASM=ON \
    -DCONFIG_AV1_ENCODER=1 -DCONFIG_AV1_DECODER=0 \
    -DCONFIG_LIBYUV=0 -DCONFIG_WEBM_IO=0 \
    -DCONFIG_TUNE_VMAF=0 -DCONFIG_TUNE_BUTTERAUGLI=0 \
    -DENABLE_EXAMPLES=0 -DENABLE_TESTS=0 -DENABLE_TESTDATA=0 \
    -DENABLE_TOOLS=0 -DENABLE_DOCS=0 -DENABLE_WERROR=0
  cmake --install "$WORK/build/aom"
  copy_licences aom "$src"
}

build_libyuv() {
  local src
  src=$(unpack libyuv)
  # Its CMakeLists always adds a shared library and two tools; build only the
  # static library. Without libjpeg its MJPEG entry points are simply absent.
  cmake_configure libyuv "$src" -DTEST=OFF -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON
  cmake --build "$WORK/build/libyuv" -j "$JOBS" --target yuv
  install -D -m644 "$WORK/build/libyuv/libyuv.a" "$STAGE/lib/libyuv.a"
  mkdir -p "$STAGE/include"
  cp -r "$src/include/libyuv.h" "$src/include/libyuv" "$STAGE/include/"
  copy_licences libyuv "$src"
}

build_googletest() {
  local src
  src=$(unpack googletest)
  cmake_build googletest "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF \
    -Dgmock_build_tests=OFF
  cmake --install "$WORK/build/googletest"
  copy_licences googletest "$src"
}

build_libavif() {
  local src
  src=$(unpack libavif)
  cmake_build libavif "$src" \
    -DAVIF_CODEC_DAV1D=SYSTEM -DAVIF_CODEC_AOM=SYSTEM \
    -DAVIF_CODEC_AOM_DECODE=OFF -DAVIF_CODEC_AOM_ENCODE=ON \
    -DAVIF_LIBYUV=SYSTEM -DAVIF_LIBSHARPYUV=SYSTEM \
    -DAVIF_ZLIBPNG=OFF -DAVIF_JPEG=OFF -DAVIF_LIBXML2=OFF \
    -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF -DAVIF_BUILD_EXAMPLES=OFF \
    -DAVIF_ENABLE_WERROR=OFF
  cmake --install "$WORK/build/libavif"
  copy_licences libavif "$src"
}

install_lodepng() {
  local src
  src=$(unpack lodepng)
  install -D -m644 "$src/lodepng.cpp" "$STAGE/src/lodepng/lodepng.cpp"
  install -D -m644 "$src/lodepng.h" "$STAGE/src/lodepng/lodepng.h"
  copy_licences lodepng "$src"
}

install_libstb() {
  local src f
  src=$(unpack libstb)
  mkdir -p "$STAGE/include/stb"
  for f in "$src"/stb_image*.h; do
    [[ -f $f ]] && install -m644 "$f" "$STAGE/include/stb/"
  done
  [[ -f $STAGE/include/stb/stb_image.h ]] || die "libstb: no stb_image.h"
  copy_licences libstb "$src"
}

install_qoi() {
  local src
  src=$(unpack qoi)
  install -D -m644 "$src/qoi.h" "$STAGE/include/qoi.h"
  copy_licences qoi "$src"
  # The +ds tarball ships no licence file; the MIT notice lives in qoi.h.
  sed -n '/^-- LICENSE/,/^-- [A-Z]/p' "$src/qoi.h" | sed '$d' >"$STAGE/licenses/qoi/LICENSE-from-qoi.h"
}

# nanosvg only ships inside wxWidgets' 3rdparty tree; extract just its two
# headers (and licence) instead of unpacking the whole source package.
install_nanosvg() {
  local v state dir tarball dest=$WORK/src/nanosvg
  read -r v state <"$WORK/fetch/wxwidgets3.2"
  dir=$cache/sources/wxwidgets3.2_$v
  tarball=$(upstream_tarball "$dir" wxwidgets3.2 "$v")
  rm -rf "$dest"
  mkdir -p "$dest"
  tar -xf "$tarball" -C "$dest" --strip-components=1 --wildcards --no-wildcards-match-slash \
    '*/3rdparty/nanosvg/src/nanosvg.h' '*/3rdparty/nanosvg/src/nanosvgrast.h' \
    '*/3rdparty/nanosvg/LICENSE.txt'
  install -D -m644 "$dest/3rdparty/nanosvg/src/nanosvg.h" "$STAGE/include/nanosvg.h"
  install -D -m644 "$dest/3rdparty/nanosvg/src/nanosvgrast.h" "$STAGE/include/nanosvgrast.h"
  install -D -m644 "$dest/3rdparty/nanosvg/LICENSE.txt" "$STAGE/licenses/wxwidgets3.2/nanosvg-LICENSE.txt"
  if [[ $state == whole ]]; then
    tar -xf "$dir"/wxwidgets3.2_*.debian.tar.* -C "$dest" debian/copyright
    cp "$dest/debian/copyright" "$STAGE/licenses/wxwidgets3.2/debian-copyright"
  fi
}

install_headers() {
  install_lodepng
  install_libstb
  install_qoi
  install_nanosvg
}

# --- job control --------------------------------------------------------------

declare -A JOB_PIDS=()

start_job() {
  local name=$1
  shift
  [[ $name == fetch-* ]] || log "start $name"
  printf '%s\n' "$SECONDS" >"$LOGS/$name.start"
  (
    "$@"
    printf '%s\n' "$SECONDS" >"$LOGS/$name.end"
  ) >"$LOGS/$name.log" 2>&1 &
  JOB_PIDS[$name]=$!
}

# Waits for the named jobs; on failure waits for every other job too (so no
# compiler keeps writing into the stage), shows the log tail and stops.
wait_jobs() {
  local name failed=()
  for name; do
    if wait "${JOB_PIDS[$name]}"; then
      [[ $name == fetch-* ]] || log "done  $name ($(($(<"$LOGS/$name.end") - $(<"$LOGS/$name.start"))) s)"
    else
      failed+=("$name")
    fi
    unset "JOB_PIDS[$name]"
  done
  ((${#failed[@]} == 0)) && return 0
  for name in "${!JOB_PIDS[@]}"; do wait "${JOB_PIDS[$name]}" || true; done
  for name in "${failed[@]}"; do
    log "FAILED $name; last lines of $LOGS/$name.log:"
    tail -n 40 "$LOGS/$name.log" >&2
  done
  die "build failed (work dir kept: $WORK)"
}

# --- main ---------------------------------------------------------------------

finish_prefix() {
  local entry pkg want esc_from esc_to f
  for entry in "${PACKAGES[@]}"; do
    read -r pkg want <<<"$entry"
    printf '%s %s\n' "$pkg" "$(fetched_version "$pkg")"
  done >"$STAGE/VERSIONS"
  [[ -s $WORK/warnings ]] && cp "$WORK/warnings" "$STAGE/WARNINGS"
  rm -rf "${STAGE:?}/bin" "$STAGE/share/doc" "$STAGE/share/man"
  # Package-config files name the staging path; point them at the final one.
  esc_from=$(printf '%s' "$STAGE" | sed 's/[][\.*^$/]/\\&/g')
  esc_to=$(printf '%s' "$prefix" | sed 's/[\/&]/\\&/g')
  { grep -rlIF -- "$STAGE" "$STAGE" || true; } | while IFS= read -r f; do
    sed -i "s/$esc_from/$esc_to/g" "$f"
  done
  : >"$STAGE/.complete"
  rm -rf "$prefix"
  mv "$STAGE" "$prefix"
}

main() {
  local entry pkg want start=$SECONDS
  check_tools
  rm -rf "$WORK" "$STAGE"
  mkdir -p "$LOGS" "$WORK/fetch" "$STAGE"
  : >"$WORK/warnings"
  log "building into $prefix (logs: $LOGS)"
  ensure_source_index

  for entry in "${PACKAGES[@]}"; do
    read -r pkg want <<<"$entry"
    start_job "fetch-$pkg" fetch_package "$pkg" "$want"
  done
  for entry in "${PACKAGES[@]}"; do
    read -r pkg want <<<"$entry"
    wait_jobs "fetch-$pkg"
    cat "$LOGS/fetch-$pkg.log" >&2
  done

  # aom dominates the build time, so it starts first; libavif needs the codecs.
  start_job aom build_aom
  start_job dav1d build_dav1d
  start_job libwebp build_libwebp
  start_job libyuv build_libyuv
  start_job zlib build_zlib
  start_job libdeflate build_libdeflate
  start_job googletest build_googletest
  start_job headers install_headers
  wait_jobs dav1d libwebp libyuv aom
  start_job libavif build_libavif
  wait_jobs zlib libdeflate googletest headers libavif

  finish_prefix
  rm -rf "$WORK"
  if [[ -s $prefix/WARNINGS ]]; then cat "$prefix/WARNINGS" >&2; fi
  log "complete in $((SECONDS - start)) s"
  printf '%s\n' "$prefix"
}

main
