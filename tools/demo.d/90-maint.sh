# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvWAIT and RECMIGR"
(
    cd "$home" || exit 1
    run tvWAIT /S:1
    run tvWAIT /R:0
    cd "$home/TVWORK/NODE1" || exit 1
    run RECMIGR
    show "$home/TVWORK/NODE1/USERINFO.DAT"
)
