#!/usr/bin/env bash
# The set-up's wait for the package lists' lock, against a stand-in apt-get that answers in
# German as apt does under a German locale: a failure while another program holds the lock
# is waited out, any other failure ends the wait at once, and a lock held past the wait
# gives up.
set -uo pipefail
setup=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wt-setup-test.XXXXXX")
holder=""
finish() {
    [ -n "$holder" ] && kill "$holder" 2> /dev/null && wait "$holder" 2> /dev/null
    rm -rf "$work"
}
trap finish EXIT
# shellcheck source=/dev/null
. "$setup"
set +e

# "apt-get" that fails its first $FAILS calls with apt's German refusal of a lock.
mkdir "$work/bin"
cat > "$work/bin/apt-get" <<'APT'
#!/usr/bin/env bash
n=$(( $(cat "$WT_CALLS" 2> /dev/null || echo 0) + 1 ))
echo "$n" > "$WT_CALLS"
if [ "$n" -le "$FAILS" ]; then
    echo "E: Sperre $WT_LOCK konnte nicht erhalten werden. Sie wird von Prozess 4242 (apt-get) gehalten." >&2
    exit 100
fi
exit 0
APT
chmod +x "$work/bin/apt-get"
apt_cmd=("$work/bin/apt-get")
lists_lock=$work/lock
: > "$lists_lock"
export WT_CALLS WT_LOCK=$lists_lock FAILS

failures=0
check() {
    local name=$1 held=$2 fails=$3 wait=$4 want_rc=$5 want_calls=$6 want_said=$7
    WT_CALLS=$work/calls.$name FAILS=$fails lock_wait=$wait
    if [ "$held" = 1 ]; then
        # The sleep itself holds the lock, so that ending it frees the lock.
        (exec 9> "$lists_lock"; flock 9; exec sleep 60) &
        holder=$!
        # The holder has the lock once /proc/locks says so; on a loaded machine its start can
        # take seconds, so the wait is generous (it only lasts that long when something broke).
        for _ in $(seq 1200); do lock_held "$lists_lock" && break; sleep 0.05; done
        if ! lock_held "$lists_lock"; then
            echo "FAIL $name: the stand-in holder never took the lock"
            failures=$((failures + 1))
            kill "$holder"; wait "$holder" 2> /dev/null; holder=""
            return
        fi
    fi
    local out rc calls
    out=$(update_lists 2>&1)
    rc=$?
    calls=$(cat "$WT_CALLS")
    if [ -n "$holder" ]; then
        kill "$holder"; wait "$holder" 2> /dev/null; holder=""
    fi
    # "2+": at least two calls (a wait ends on whole seconds, so how many tries fit into it
    # depends on where in a second it began).
    local calls_ok=0
    if [[ $want_calls == *+ ]]; then
        [ "$calls" -ge "${want_calls%+}" ] && calls_ok=1
    elif [ "$calls" = "$want_calls" ]; then
        calls_ok=1
    fi
    if [ "$rc" != "$want_rc" ] || [ "$calls_ok" = 0 ] || ! grep -q -- "$want_said" <<< "$out"; then
        echo "FAIL $name: rc $rc (want $want_rc), $calls calls (want $want_calls), said:"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "ok $name: rc $rc after $calls calls"
    fi
}

# name                 held fails wait rc calls said
check held_then_free   1    1     30   0  2     "waiting for another program"
check failure_no_lock  0    1     30   1  1     "konnte nicht erhalten"
check held_past_wait   1    99    2    1  2+    "konnte nicht erhalten"
[ "$failures" = 0 ]
