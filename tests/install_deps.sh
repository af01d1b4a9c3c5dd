#!/usr/bin/env bash
# scripts/install-deps with stand-ins for id, dpkg-query, sudo and apt-get on an otherwise
# empty PATH: what it installs for each set, and what it says as a user without sudo.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin" "$work/bin-sudo"
bash_path=$(command -v bash)
# STANDIN NAME BODY: a stand-in command in $work/bin.
standin() { printf '#!%s\n%s\n' "$bash_path" "$2" >"$work/bin/$1" && chmod +x "$work/bin/$1"; }
standin id '[[ "$1" == -u ]] && echo "${FAKE_UID:-1000}"'
# Nothing installed, except the packages named in $INSTALLED.
standin dpkg-query 'for p in $INSTALLED; do [[ "${*: -1}" == "$p" ]] && { echo -n "install ok installed"; exit 0; }; done; exit 1'
standin apt-get 'echo "apt-get $*" >>"$LOG"'
cp "$work/bin/apt-get" "$work/bin/env"
sed -i 's/apt-get \$\*/env $*/' "$work/bin/env"
printf '#!%s\necho "sudo $*" >>"$LOG"\n' "$bash_path" >"$work/bin-sudo/sudo" && chmod +x "$work/bin-sudo/sudo"

# run NAME PATH UID INSTALLED ARGS...: the script's exit code in rc, its stderr in $work/NAME.err.
run() {
    local name=$1 path=$2 uid=$3 installed=$4
    shift 4
    : >"$work/$name.log"
    PATH="$path" FAKE_UID="$uid" INSTALLED="$installed" LOG="$work/$name.log" \
        "$bash_path" "$root/scripts/install-deps" "$@" 2>"$work/$name.err" >/dev/null
    rc=$?
}

# A user without sudo: the missing packages and the command for root, exit non-zero, no apt-get.
run nosudo "$work/bin" 1000 "cmake" play
[ $rc -ne 0 ] || fail "no sudo: exit code 0"
grep -q 'missing packages: build-essential ninja-build' "$work/nosudo.err" || fail "no sudo: packages not named: $(cat "$work/nosudo.err")"
grep -q 'as root' "$work/nosudo.err" && grep -q 'apt-get install --no-install-recommends .*libsdl2-dev' "$work/nosudo.err" ||
    fail "no sudo: no command for root: $(cat "$work/nosudo.err")"
grep -qw cmake "$work/nosudo.err" && fail "no sudo: names cmake, which is installed"
grep -q googletest "$work/nosudo.err" && fail "no sudo: play asks for the test packages"
[ -s "$work/nosudo.log" ] && fail "no sudo: ran $(cat "$work/nosudo.log")"

# Through sudo, and as root without it: apt-get with the missing packages of each set.
run sudo "$work/bin:$work/bin-sudo" 1000 "" play
[ $rc -eq 0 ] || fail "sudo: exit code $rc: $(cat "$work/sudo.err")"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install .*libfontconfig-dev' "$work/sudo.log" ||
    fail "sudo: not installed through sudo: $(cat "$work/sudo.log")"
grep -q googletest "$work/sudo.log" && fail "sudo: play installs the test packages"
run root "$work/bin" 0 "" all
[ $rc -eq 0 ] || fail "root: exit code $rc: $(cat "$work/root.err")"
grep -q '^env DEBIAN_FRONTEND=noninteractive apt-get install .*timgm6mb-soundfont.* googletest .*xvfb' "$work/root.log" ||
    fail "root: all is not play and the checks' packages: $(cat "$work/root.log")"

# Nothing missing: nothing run, whoever runs it; an unknown set is refused.
all_installed=$(sed -n '/^play_packages=(/,/^)/p; /^check_packages=(/,/^)/p' "$root/scripts/install-deps" | grep -v '[()]' | tr '\n' ' ')
run done "$work/bin" 1000 "$all_installed"
[ $rc -eq 0 ] && [ ! -s "$work/done.log" ] && [ ! -s "$work/done.err" ] || fail "all installed: rc $rc, $(cat "$work/done.err" "$work/done.log")"
run unknown "$work/bin" 0 "" everything
[ $rc -eq 2 ] || fail "unknown set: exit code $rc"

[ $failures -eq 0 ] && echo "PASS" || exit 1
