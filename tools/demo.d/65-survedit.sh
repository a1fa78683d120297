# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Questionnaire"
(
    cd "$home" || exit 1
    printf -- '--- %s (the first questions)\n' "${home#$demo/}/QUES/QUES1.DAT"
    tr -d '\r' < QUES/QUES1.DAT | head -22
    run tvdump ques QUES/QUES1.DAT
)

section "SurvEdit at a terminal"
# SurvEdit is a full-screen program: here it runs in a tmux window of its own, loads the sample
# questionnaire, prints its listing to a file through the print dialog (F9) and is left again.
(
    cd "$home" || exit 1
    if ! command -v tmux >/dev/null 2>&1; then
        echo "(tmux is not installed: SurvEdit's screens are not shown)"
        exit 0
    fi
    sock="survedit-demo-$$"
    t() { tmux -L "$sock" "$@"; }
    wait_for() {  # wait_for <text>: up to ten seconds
        for _ in $(seq 100); do
            t capture-pane -p 2>/dev/null | grep -qF -- "$1" && return 0
            sleep 0.1
        done
        echo "(SurvEdit did not show: $1)"
        return 1
    }
    key() { t send-keys "$@"; sleep 0.2; }
    rm -f QUESLIST.TXT
    t new-session -d -x 80 -y 25 -c "$home" "TVDRIVES='$TVDRIVES' '$bin/SurvEdit' 'QUES\\QUES1.DAT'; sleep 2"
    if wait_for " Loaded: QUES\\QUES1.DAT "; then
        printf '%s\n' "\$ SurvEdit 'QUES\\QUES1.DAT'"
        t capture-pane -p | sed 's/[[:space:]]*$//'
        key F9
        wait_for " Print Questionnaire " && key C-y && key 'C:\BBS\QUESLIST.TXT' && key F10
        wait_for "Printing complete..." && key Enter
        key Escape
        wait_for " Languages " && sleep 0.3 && key Escape
    fi
    sp=$(t display-message -p "#{socket_path}" 2>/dev/null); t kill-server 2>/dev/null; rm -f ${sp:+"$sp"}
    [ -f QUESLIST.TXT ] && show "$home/QUESLIST.TXT"
)
