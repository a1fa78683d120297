# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Configuration and descriptions"
(
    cd "$home" || exit 1
    run tvdump config BOARDCFG.DAT
    run tvdump confdesc CONFDESC.DAT
    run tvdump confindex CONFDESC.UX
    run tvdump seclevel SECLEVEL.DAT
    run tvdump langdesc LANGDESC.DAT
    run tvdump filearea FILEAREA.DAT
    run tvdump areaindex FILEAREA.IX
)
