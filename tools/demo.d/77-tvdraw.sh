# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvDRAW"
(
    cd "$home" || exit 1
    run tvDRAW '/?'
    run tvDRAW /D:DISPLAY\\NOSUCH.BBS
    if ! command -v tmux >/dev/null; then
        echo "(tmux is not installed: the editor's screens are not shown)"
        exit 0
    fi
    # The editor runs at a terminal of its own: a tmux session 80 columns by 25 rows.
    sock="tvdraw-demo-$$"
    tm() { tmux -L "$sock" -f /dev/null "$@"; }
    screen() { tm capture-pane -p -t demo; }
    wait_for() {  # wait_for <text>: until the screen shows it (about ten seconds at most)
        for _ in $(seq 100); do
            screen | grep -qF -- "$1" && return 0
            sleep 0.1
        done
        echo "(the screen never showed: $1)"
        return 1
    }
    tm new-session -d -s demo -x 80 -y 25 -c "$home" \
        "TVDRIVES='$TVDRIVES' '$bin/tvDRAW' '/D:DISPLAY\\WELCOME.BBS'; echo \"[exit code \$?]\"; sleep 30"
    printf '%s\n' "\$ tvDRAW '/D:DISPLAY\\WELCOME.BBS'   (at a terminal)"
    wait_for "File: DISPLAY\\WELCOME.BBS" || { sp=$(tm display-message -p "#{socket_path}" 2>/dev/null); tm kill-server 2>/dev/null; rm -f ${sp:+"$sp"}; exit 0; }
    # To the end of the file, a new line in the palette's colour (F2, one row down: yellow on blue),
    # then F9 for the preview as a caller sees it.
    tm send-keys -t demo C-PageDown
    tm send-keys -t demo F2
    wait_for " Color palette "
    tm send-keys -t demo Down Enter
    tm send-keys -t demo "Edited with tvDRAW on @DATE@ for @USER@"
    wait_for "Edited with tvDRAW"
    printf -- '--- the editor\n'
    screen
    tm send-keys -t demo F9
    wait_for "Press any key to return to editor"
    printf -- '--- F9: the preview with the sample caller\n'
    screen
    tm send-keys -t demo Space
    wait_for "Mode: Text"
    tm send-keys -t demo F10
    wait_for "[exit code"
    screen | grep -F "[exit code"
    sp=$(tm display-message -p "#{socket_path}" 2>/dev/null); tm kill-server 2>/dev/null; rm -f ${sp:+"$sp"}
    show "$home/DISPLAY/WELCOME.BBS"
    show "$home/DISPLAY/WELCOME.BAK"
)
