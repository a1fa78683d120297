# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "File database"
(
    cd "$home" || exit 1
    run tvdump files 'C:\BBS\FILEDB\ALLFILES'
    run tvdump qx 'C:\BBS\FILEDB\ALLFILES.QX'
)
