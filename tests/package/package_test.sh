#!/usr/bin/env bash
# Makes the Debian package from the build with CPack, holds it to lintian and
# to the list of what it installs, unpacks it into a throwaway root and runs
# the installed tool there. The pseudo-terminal tests of the installed
# programs (installed_test.cpp) run on that root afterwards.
#   package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
export LC_ALL=C  # the order of sort
build=$1
work=$2
fail() { echo "package test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/cpack/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single package"
deb=${debs[0]}

# No error or warning from lintian (its informational notes are shown).
command -v lintian >/dev/null || fail "lintian is missing: scripts/install-deps.sh installs it"
lintian --display-info "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

# Exactly the programs, their man pages, the completion and the package's
# own documents; never a program called install.
expected="./usr/bin/TKR
./usr/bin/tkr -> TKR
./usr/bin/tkr-setup
./usr/bin/tkr-tool
./usr/share/bash-completion/completions/tkr-tool
./usr/share/doc/tomekeeper/changelog.gz
./usr/share/doc/tomekeeper/copyright
./usr/share/man/man1/TKR.1.gz
./usr/share/man/man1/tkr-setup.1.gz
./usr/share/man/man1/tkr-tool.1.gz
./usr/share/man/man1/tkr.1.gz -> TKR.1.gz"
listed=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort)
[[ $listed == "$expected" ]] || fail "the package holds
$listed
where it should hold
$expected"
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || fail "no dependency on ncursesw found from the binaries"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tomekeeper/changelog.gz | gzip -t ||
    fail "the changelog is not gzip"

# cmake --install puts the same under its prefix.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed"
installed=$(cd "$prefix" && find . ! -type d | sort | while read -r f; do
    if [[ -L $f ]]; then echo "./usr${f#.} -> $(readlink "$f")"; else echo "./usr${f#.}"; fi
done)
[[ $installed == "$expected" ]] || fail "cmake --install installs
$installed
where it should install
$expected"

root=$work/root
dpkg -x "$deb" "$root"
tool=$root/usr/bin/tkr-tool
mkdir "$work/made" "$work/demo"
"$tool" -C "$work/made" init || fail "the installed tkr-tool init failed"
[[ -f $work/made/BOOKHDR.DB && -f $work/made/SETUP.DB ]] || fail "init made no tables"
"$tool" -C "$work/demo" demo || fail "the installed tkr-tool demo failed"
"$tool" -C "$work/demo" check || fail "the demo library does not check clean"
[[ $("$root/usr/bin/tkr" --version) == "TKR (Tomekeeper) "* ]] || fail "the installed tkr does not answer --version"
echo "package test: $(basename "$deb") made, clean and working"
