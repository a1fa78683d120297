# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Serial port: the door's port on a pseudo-terminal"
(
    cd "$home" || exit 1
    # answer <program> <args...>: runs a door-side program with COM1 on a new pseudo-terminal in the
    # background and sets `pty` to the name it announces on standard error
    answer() {
        : > "$demo/serial.err"
        TVCOM1=pty "$bin/$1" "${@:2}" > "$demo/serial.out" 2> "$demo/serial.err" &
        door=$!
        pty=
        for _ in $(seq 100); do
            pty=$(sed -n 's/^COM1: waiting for a caller on //p' "$demo/serial.err")
            [ -n "$pty" ] && break
            sleep 0.1
        done
    }
    echo "BOARDCFG.DAT: COM1 on the UART layer, 38400 bps, IRQ 4 at 3F8h, RTS/CTS, FIFO trigger 14"
    printf '$ TVCOM1=pty portdemo\n'
    answer portdemo
    echo "COM1 waits on $pty; a scripted caller dials in and types a line:"
    "$bin/ptycaller" "$pty" 'expect:Type a line: ' 'send:hello, door\r' 'expect:Goodbye.' | sed 's/^/  caller sees: /'
    wait "$door"
    code=$?
    cat "$demo/serial.out"
    printf '[exit code %d]\n' "$code"
)
