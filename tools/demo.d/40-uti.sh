# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "UTI drivers"
(
    cd "$home" || exit 1
    out="$demo/uti"
    mkdir -p "$out"
    showff() {  # the export's end-of-message line is the byte FFh, shown here as <FF>
        printf -- '--- %s\n' "${1#$demo/}"
        tr -d '\r' < "$1" | LC_ALL=C sed 's/\xff/<FF>/g'
    }
    run tvdump msgs 'C:\BBS\MSGS\MSG3'
    run TXTCONFS "$out/CONFS.TXT"
    show "$out/CONFS.TXT"
    run TXTHIMSG 0 "$out/HIMSG.TXT"
    show "$out/HIMSG.TXT"
    run TXTHIMSG 2 "$out/HIMSG2.TXT"
    show "$out/HIMSG2.TXT"
    run TXTDUMP 0 1 "$out/DUMP.TXT"
    showff "$out/DUMP.TXT"
    run TXTDUMP 0 1 "$out/NETWORK.TXT" /NETWORK
    showff "$out/NETWORK.TXT"
    run TXTDUMP 0 9 "$out/FROM9.TXT"
    showff "$out/FROM9.TXT"
    run TXTDUMP X 1 "$out/BAD.TXT"
    run TXTDUMP
    run TXTIDENT "$out/IDENT.TXT"
    show "$out/IDENT.TXT"
)
