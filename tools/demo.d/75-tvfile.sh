# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvFILE: adding and updating the file areas in batch"
(
    cd "$home" || exit 1
    # Games and Utilities from their FILES.BBS; Uploads from the scan of its directory
    run tvFILE /F:2 '/D:FILES\GAMES\FILES.BBS' /G /I /N:Sysop
    run tvFILE /F:3 '/D:FILES\UTILS\FILES.BBS' /E /O /G
    run tvFILE /F:1 /G
    # the update pass over Uploads marks its files as on CD-ROM, keeping their descriptions
    run tvFILE /F:1 /A:U /R
    # a second run over Games finds every file in the database already
    run tvFILE /F:2 '/D:FILES\GAMES\FILES.BBS'
    # an area the configuration does not have, and a command line without /F
    run tvFILE /F:9
    run tvFILE /M
    show "$home/TVFILE.LOG"
    run tvdump files 'C:\BBS\FILEDB\ALLFILES'
)
