# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Nodes and users"
(
    cd "$home" || exit 1
    run tvdump nodes NODEINFO.DAT
    run tvdump users 'C:\BBS\USERS\ALLUSERS'
)
