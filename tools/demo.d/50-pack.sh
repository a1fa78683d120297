# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvPACK: packing and renumbering the main conference"
(
    cd "$home" || exit 1
    out='C:\BBS\PACKDEMO'
    mkdir -p "$home/PACKDEMO"
    # one line per exported message: its number (line 4 of a block) and subject (line 3)
    subjects() { tr -d '\r' < "$1" | awk -v RS='\377\n' 'NF{split($0,a,"\n"); printf "  message %s: %s\n", a[4], a[3]}'; }
    run TXTDUMP 0 1 "$out\\BEFORE.TXT"
    echo "exported before the pack:"; subjects "$home/PACKDEMO/BEFORE.TXT"
    run TXTHIMSG 0 "$out\\HIGH1.TXT"; show "$home/PACKDEMO/HIGH1.TXT"
    show "$home/SYSOP.MPF"
    run tvPACK 0 /R /I
    run TXTDUMP 0 1 "$out\\AFTER.TXT"
    echo "exported after the pack (the deleted message 9 is gone, the rest renumbered from 1):"
    subjects "$home/PACKDEMO/AFTER.TXT"
    run TXTHIMSG 0 "$out\\HIGH2.TXT"; show "$home/PACKDEMO/HIGH2.TXT"
    echo "the pointer file now names the same messages by their new numbers:"
    show "$home/SYSOP.MPF"
    show "$home/TVPACK.LOG"
    run tvPACK /x
    echo "a run stopped just after it renamed conference 3's data file to MSG3.SAV; the next run packs it from there:"
    mv "$home/MSGS/MSG3.DAT" "$home/MSGS/MSG3.SAV"; rm -f "$home/MSGS/MSG3.IX"
    run tvPACK 3
    grep -a "left by a run that stopped" "$home/TVPACK.LOG"
    run TXTHIMSG 3 "$out\\HIGH3.TXT"; show "$home/PACKDEMO/HIGH3.TXT"
)
