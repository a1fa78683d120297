# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvPROMPT"
(
    cd "$home" || exit 1
    if ! command -v tmux >/dev/null; then
        echo "tmux is not installed: tvPROMPT needs a terminal, skipped"
        exit 0
    fi
    # tvPROMPT is a full-screen program: it runs here on a terminal of its own (a detached tmux
    # session) and gets the keys a sysop would type: Load Prompts, LANG\TORVALE.PRM, a look at the
    # editor, then Save ASCII Prompts under the name the dialog offers, and Exit.
    sock="tvprompt-demo-$$"
    rcfile="$demo/tvprompt.rc"
    rm -f "$rcfile"
    t() { tmux -L "$sock" "$@"; }
    screen() { t capture-pane -p -t demo; }
    wait_for() {  # polls the screen for a text, about ten seconds at most
        for _ in $(seq 200); do
            screen | grep -qF -- "$1" && return 0
            sleep 0.05
        done
        echo "tvPROMPT did not show \"$1\":"
        screen
        return 1
    }
    keys() { t send-keys -t demo "$@"; sleep 0.2; }
    stop() { sp=$(t display-message -p "#{socket_path}" 2>/dev/null); t kill-server 2>/dev/null; rm -f ${sp:+"$sp"}; }

    printf '$ tvPROMPT    (Load Prompts: LANG\\TORVALE.PRM, Edit Prompts, Save ASCII Prompts, Exit)\n'
    t -f /dev/null new-session -d -s demo -x 80 -y 25 -c "$home" \
        "TVDRIVES='$TVDRIVES' '$bin/tvPROMPT'; echo \$? > '$rcfile'; sleep 30"
    wait_for "tvPROMPT Main Menu" || { stop; exit 1; }
    keys Down Enter
    wait_for " Load Prompts " || { stop; exit 1; }
    keys C-y TORVALE.PRM Enter
    wait_for "File: TORVALE.PRM" || { stop; exit 1; }
    keys Enter Down Down Down Down Down Down Down Down Down Down Down Down
    wait_for "Prompt #:   13" || { stop; exit 1; }
    echo "--- the prompt editor on prompt 13"
    screen
    keys F10
    wait_for "tvPROMPT Main Menu" || { stop; exit 1; }
    keys Down Down Down Enter
    wait_for " SAVE PROMPTS (ASCII) " || { stop; exit 1; }
    keys Enter
    wait_for "Modified: NO" || { stop; exit 1; }
    keys Escape
    for _ in $(seq 200); do [ -s "$rcfile" ] && break; sleep 0.05; done
    printf '[exit code %s]\n' "$(cat "$rcfile" 2>/dev/null || echo '?')"
    stop
    rm -f "$rcfile"
    printf -- '--- %s (the first 20 of %s lines: the regular prompts, then the RIP prompts)\n' \
        "${home#$demo/}/LANG/TORVALE.ASC" "$(wc -l < LANG/TORVALE.ASC)"
    head -20 LANG/TORVALE.ASC | tr -d '\r'
    ls ./*.'$$$' 2>/dev/null && echo "a swap file was left behind"
)
