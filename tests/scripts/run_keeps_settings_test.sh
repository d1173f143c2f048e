#!/usr/bin/env bash
# Starts scripts/run three times against stand-ins for the simulator and the controller: the
# first "controller" stores what a user sets (View page number format, a remembered folder,
# the report's service address) and stays running while a second start comes and goes; the
# third start follows the first. The second must leave the running one's settings alone and
# run on a copy of them in a home of its own; the third must find them all, with its own
# simulator's link as the device and each key once.
set -euo pipefail
run=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wt-run-test.XXXXXX")
first_pid=""
finish() {
    # A first start still held (the test failed on the way) is let go before the files go.
    if [ -n "$first_pid" ]; then
        echo go >&8
        wait "$first_pid" || true
    fi
    rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/app"
cat > "$work/app/kmxsim" <<'SIM'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
    [ "$1" = --link ] && link=$2
    shift
done
: > "$link"
cat > /dev/null
rm -f "$link"
SIM
cat > "$work/app/wattora" <<'CTRL'
#!/usr/bin/env bash
n=$(ls "$WT_TEST_OUT" | grep -c '^start' || true)
echo "$HOME" > "$WT_TEST_OUT/home$n"
cp "$HOME/.Wattora" "$WT_TEST_OUT/start$n.tmp"
if [ "$n" = 0 ]; then
    # What the program writes when the user sets these (wxFileConfig's layout).
    sed -i 's|^appdir=.*|&\nrecorddir=/data/recordings|' "$HOME/.Wattora"
    printf '[report]\ncompany=Example Instruments Service\nemail=service@example.org\n' >> "$HOME/.Wattora"
    printf '[settings]\ndecimalseparator=.\nsignificantdigits=4\n' >> "$HOME/.Wattora"
fi
mv "$WT_TEST_OUT/start$n.tmp" "$WT_TEST_OUT/start$n"
# Runs on until the test lets it go.
[ -n "${WT_TEST_HOLD:-}" ] && read -r _ < "$WT_TEST_HOLD"
exit 0
CTRL
chmod +x "$work/app/kmxsim" "$work/app/wattora"
mkdir "$work/out"
mkfifo "$work/hold"
# Held open both ways by the test, so that letting the first start go never blocks.
exec 8<> "$work/hold"
start() { # model [hold fifo]
    WT_RUN_NO_BUILD=1 WT_BUILD="$work" WT_SIM_MODEL=$1 WT_TEST_OUT="$work/out" WT_TEST_HOLD=${2:-} \
        TMPDIR="$work" bash "$run" > "$work/run-$1.txt"
}
fail=0
start KMX8 "$work/hold" &
first_pid=$!
for _ in $(seq 1200); do
    [ -e "$work/out/start0" ] && break
    sleep 0.05
done
[ -e "$work/out/start0" ] || { echo "FAIL: the first start never ran its controller" >&2; exit 1; }
running=$(cat "$work/run-home/.Wattora")
start KMX6
[ "$(cat "$work/run-home/.Wattora")" = "$running" ] || {
    echo "FAIL: the second start changed the running one's settings:" >&2
    diff <(echo "$running") "$work/run-home/.Wattora" >&2 || true
    fail=1
}
grep -q "Another scripts/run uses $work/run-home" "$work/run-KMX6.txt" ||
    { echo "FAIL: the second start did not say so:" >&2; cat "$work/run-KMX6.txt" >&2; fail=1; }
second_home=$(cat "$work/out/home1")
[ "$second_home" != "$work/run-home" ] || { echo "FAIL: the second start shared the home" >&2; fail=1; }
[ ! -e "$second_home" ] || { echo "FAIL: the second start left its home $second_home" >&2; fail=1; }
echo go >&8
wait "$first_pid"
first_pid=""
start KMX2

expect() { # file, line that must be there exactly once
    local count
    count=$(grep -cxF -- "$2" "$1" || true)
    if [ "$count" != 1 ]; then
        echo "FAIL: '$2' is there $count times in $(basename "$1"):" >&2
        sed 's/^/    /' "$1" >&2
        fail=1
    fi
}
link() { sed -n 's/^port=//p' "$work/out/start$1"; }
link0=$(link 0) link1=$(link 1) link2=$(link 2)
[ -n "$link0" ] && [ "$link0" != "$link1" ] && [ "$link1" != "$link2" ] && [ "$link0" != "$link2" ] ||
    { echo "FAIL: links '$link0', '$link1' and '$link2'" >&2; fail=1; }
for n in 0 1 2; do
    f=$work/out/start$n
    expect "$f" "appdir=$work/app"
    expect "$f" "type=0"
    expect "$f" "baud=38400"
done
expect "$work/out/start0" "idn=OVK,KMX8,12345,4.075"
for n in 1 2; do
    f=$work/out/start$n
    model=$([ "$n" = 1 ] && echo KMX6 || echo KMX2)
    expect "$f" "idn=OVK,$model,12345,4.075"
    expect "$f" "extraports=$(link "$n")"
    expect "$f" "port=$(link "$n")"
    for line in "[paths]" "[device]" "[device/params]" "[report]" "[settings]" "recorddir=/data/recordings" \
        "company=Example Instruments Service" "email=service@example.org" "decimalseparator=." "significantdigits=4"; do
        expect "$f" "$line"
    done
    # A key already in the file is set where it stands, in its own group.
    [ "$(sed -n '/^\[paths\]/{n;p}' "$f")" = "appdir=$work/app" ] || { echo "FAIL: appdir left its group" >&2; fail=1; }
done
[ "$(cat "$work/out/home2")" = "$work/run-home" ] || { echo "FAIL: the third start did not use the home" >&2; fail=1; }
[ "$fail" = 0 ] && echo "settings kept over three starts, one of them beside a running one"
exit $fail
