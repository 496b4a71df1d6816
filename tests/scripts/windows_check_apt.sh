#!/usr/bin/env bash
# scripts/windows-check fetches its Windows headers through an apt of its own: none of the
# system's apt configuration (the hooks of /etc/apt/apt.conf.d, which would run as root, its
# relaxed checks) and apt's own download sandbox. The check runs the script as far as its first
# `apt-get update`, which a stand-in apt-get answers with what the real apt makes of the
# configuration it is given (apt-config dump), and fails.
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A native build's compile commands naming the Python headers the script looks for.
mkdir -p "$scratch/build" "$scratch/bin"
python_include=$(ls -d /usr/include/python3.* 2>/dev/null | head -1)
[ -n "$python_include" ] || { echo "SKIPPED: no Python headers on this machine"; exit 0; }
printf '[{"command": "c++ -isystem %s -c x.cpp", "file": "x.cpp", "directory": "/"}]\n' "$python_include" \
    >"$scratch/build/compile_commands.json"

# apt-get: the system's source lines as this machine's release has them; at the update, the
# configuration apt reads (through the same environment and arguments), and a failure.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$scratch/bin/apt-get" <<EOF
#!/usr/bin/env bash
case " \$* " in
  *" indextargets "*) echo "http://deb.debian.org/debian $codename main"; exit 0 ;;
  *" update "*)
    args=()
    for a in "\$@"; do [ "\$a" = update ] || [ "\$a" = -qq ] || args+=("\$a"); done
    { echo "APT_CONFIG=\${APT_CONFIG:-}"; /usr/bin/apt-config "\${args[@]}" dump; } >"$scratch/seen"
    exit 100 ;;
esac
echo "unexpected apt-get \$*" >&2
exit 1
EOF
chmod +x "$scratch/bin/apt-get"
command -v dpkg-source >/dev/null || { echo "SKIPPED: no dpkg-source"; exit 0; }
for package in qt6-base-dev "lib${python_include##*/}-dev"; do
    dpkg-query -W "$package" >/dev/null 2>&1 || { echo "SKIPPED: $package is not installed"; exit 0; }
done

status=0
PATH="$scratch/bin:$PATH" BUILD_DIR="$scratch/build" CROSS_CXX=true WINDOWS_CHECK_CACHE="$scratch/cache" \
    TMPDIR="$scratch" bash "$root/scripts/windows-check" >"$scratch/out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "the script went on past a failed update"
grep -q "the Debian package sources could not be read" "$scratch/out" || { cat "$scratch/out" >&2; fail "no word of the failed update"; }
[ -f "$scratch/seen" ] || { cat "$scratch/out" >&2; fail "apt-get update was not run"; }

config=$(sed -n 's/^APT_CONFIG=//p' "$scratch/seen")
[ -n "$config" ] || fail "apt ran with the system's configuration (no APT_CONFIG)"
value() { sed -n "s/^$1 \"\\(.*\\)\";\$/\\1/Ip" "$scratch/seen" | head -1; }
parts=$(value 'Dir::Etc::Parts')
main=$(value 'Dir::Etc::Main')
case "$parts" in /etc/*|"") fail "apt read the system's configuration folder ($parts)" ;; esac
case "$main" in /etc/*|"") fail "apt read the system's main configuration file ($main)" ;; esac
[ -z "$(ls -A "$parts" 2>/dev/null)" ] || fail "the script's configuration folder holds files: $(ls -A "$parts")"
# Nothing of the system's configuration is in force: no hook, and no line that the system's
# configuration files add to what apt holds without them.
if grep -q -- "-Invoke" "$scratch/seen"; then fail "hooks are in force: $(grep -- -Invoke "$scratch/seen")"; fi
mkdir -p "$scratch/bare.d"
: >"$scratch/bare.conf"
printf 'Dir::Etc::Parts "%s";\nDir::Etc::Main "%s";\n' "$scratch/bare.d" "$scratch/bare.conf" >"$scratch/bare"
APT_CONFIG="$scratch/bare" apt-config dump | sort >"$scratch/bare.dump"
apt-config dump | sort >"$scratch/system.dump"
comm -23 "$scratch/system.dump" "$scratch/bare.dump" | grep -iv '^Dir::' >"$scratch/system-only" || true
while IFS= read -r line; do
    if grep -qxF -- "$line" "$scratch/seen"; then fail "the system's setting is in force: $line"; fi
done <"$scratch/system-only"
sandbox=$(value 'APT::Sandbox::User')
[ -z "$sandbox" ] || [ "$sandbox" = _apt ] || fail "apt downloads as $sandbox, not its sandbox user"
echo "PASSED"
