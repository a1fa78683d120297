# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Serial port: the door's port on a pseudo-terminal"
(
    . "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/serialdemo/answer.sh"
    cd "$home" || exit 1
    echo "BOARDCFG.DAT: COM1 on the UART layer, 38400 bps, IRQ 4 at 3F8h, RTS/CTS, FIFO trigger 14"
    printf '$ TVCOM1=pty portdemo\n'
    answer 1 portdemo
    echo "COM1 waits on $pty; a scripted caller dials in and types a line:"
    "$bin/ptycaller" "$pty" 'expect:Type a line: ' 'send:hello, door\r' 'expect:Goodbye.' | sed 's/^/  caller sees: /'
    wait "$door"
    code=$?
    cat "$demo/answer.out"
    printf '[exit code %d]\n' "$code"
)
