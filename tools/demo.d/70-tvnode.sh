# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvNODE"
(
    cd "$home" || exit 1
    # Nodes 0 to 3 down for maintenance: node 1 has a caller, so it only gets the
    # maintenance-next flag and goes down after him; then all four woken again.
    run tvNODE 0-3 /R
    run tvdump nodes NODEINFO.DAT
    run tvNODE 0-3 /W
    run tvdump nodes NODEINFO.DAT
    run tvNODE 5-3 /R
)
