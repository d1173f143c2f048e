#!/usr/bin/env bash
# Starts scripts/run twice against stand-ins for the simulator and the controller: between the
# starts the "controller" stores what a user sets (View page number format, a remembered
# folder, the report's service address). The second start must find them all, with the new
# simulator's link as the device and each key once.
set -euo pipefail
run=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wt-run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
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
n=$(ls "$WT_TEST_OUT" | wc -l)
cp "$HOME/.Wattora" "$WT_TEST_OUT/start$n"
if [ "$n" = 0 ]; then
    # What the program writes when the user sets these (wxFileConfig's layout).
    sed -i 's|^appdir=.*|&\nrecorddir=/data/recordings|' "$HOME/.Wattora"
    printf '[report]\ncompany=Example Instruments Service\nemail=service@example.org\n' >> "$HOME/.Wattora"
    printf '[settings]\ndecimalseparator=.\nsignificantdigits=4\n' >> "$HOME/.Wattora"
fi
CTRL
chmod +x "$work/app/kmxsim" "$work/app/wattora"
mkdir "$work/out"
for model in KMX8 KMX6; do
    WT_RUN_NO_BUILD=1 WT_BUILD="$work" WT_SIM_MODEL=$model WT_TEST_OUT="$work/out" TMPDIR="$work" \
        bash "$run" > "$work/run-$model.txt"
done

fail=0
expect() { # file, line that must be there exactly once
    local count
    count=$(grep -cxF -- "$2" "$1" || true)
    if [ "$count" != 1 ]; then
        echo "FAIL: '$2' is there $count times in $(basename "$1"):" >&2
        sed 's/^/    /' "$1" >&2
        fail=1
    fi
}
first=$work/out/start0 second=$work/out/start1
link1=$(sed -n 's/^port=//p' "$first")
link2=$(sed -n 's/^port=//p' "$second")
[ -n "$link1" ] && [ "$link1" != "$link2" ] || { echo "FAIL: links '$link1' and '$link2'" >&2; fail=1; }
for f in "$first" "$second"; do
    expect "$f" "appdir=$work/app"
    expect "$f" "type=0"
    expect "$f" "baud=38400"
done
expect "$first" "idn=OVK,KMX8,12345,4.075"
expect "$second" "idn=OVK,KMX6,12345,4.075"
expect "$second" "extraports=$link2"
expect "$second" "port=$link2"
for line in "[paths]" "[device]" "[device/params]" "[report]" "[settings]" "recorddir=/data/recordings" \
    "company=Example Instruments Service" "email=service@example.org" "decimalseparator=." "significantdigits=4"; do
    expect "$second" "$line"
done
# A key already in the file is set where it stands, in its own group.
[ "$(sed -n '/^\[paths\]/{n;p}' "$second")" = "appdir=$work/app" ] || { echo "FAIL: appdir left its group" >&2; fail=1; }
[ "$fail" = 0 ] && echo "settings kept over two starts"
exit $fail
