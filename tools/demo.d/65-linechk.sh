# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "LINECHK: the door test with a caller on a pseudo-terminal"
(
    . "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/serialdemo/answer.sh"
    cd "$home" || exit 1
    show "$home/LINECHK.CFG"
    show "$home/TVWORK/NODE1/DOOR.SYS"
    printf '$ TVCOM1=pty LINECHK LINECHK.CFG\n'
    answer 1 LINECHK LINECHK.CFG
    echo "LINECHK waits on $pty; the caller presses x, then Enter:"
    "$bin/ptycaller" "$pty" 'expect:TORVALE!: ' 'send:x' 'expect:TORVALE!: ' 'send:\r' 'expect:TORVALE!...' |
        sed 's/^/  caller sees: /'
    wait "$door"
    code=$?
    echo "LINECHK's own screen:"
    tr -d '\r' < "$demo/answer.out" | sed 's/^/  /'
    echo
    printf '[exit code %d]\n' "$code"
    printf '$ LINECHK MISSING.CFG\n'
    "$bin/LINECHK" MISSING.CFG < /dev/null | sed 's/^/  /'
)
