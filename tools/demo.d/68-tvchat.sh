# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "tvCHAT: two chat nodes, a scripted caller on each"
(
    . "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/serialdemo/answer.sh"
    # Each node runs in its own work directory below the home (tvCHAT finds the home two levels
    # up) with its node switch; each opens its COM1 on a pseudo-terminal of its own.
    mkdir -p "$home/TVWORK/NODE1" "$home/TVWORK/NODE2"
    # A caller's screen from what reached him: terminal queries left out, backspaces applied.
    caller_screen() { perl -pe 's/\e\[[0-9;]*[A-Za-z!]//g; 1 while s/[^\x08\n]\x08//; s/\x08//g; s/ +$//' "$1" | sed 's/^/  /'; }
    cd "$home/TVWORK/NODE1" || exit 1
    printf '$ cd TVWORK/NODE1; TVCOM1=pty tvCHAT /N:1 Bob Keller\n'
    answer 1 tvCHAT /N:1 Bob Keller
    door1=$door pty1=$pty
    cp "$demo/answer.err" "$demo/chat1.err"
    cd "$home/TVWORK/NODE2" || exit 1
    printf '$ cd TVWORK/NODE2; TVCOM1=pty tvCHAT /N:2 Carol Dunn\n'
    answer 1 tvCHAT /N:2 Carol Dunn
    door2=$door pty2=$pty
    echo "Bob talks, hugs Carol and asks her for a personal chat; Carol answers, accepts it and ends it:"
    "$bin/ptycaller" "$pty1" 'expect:Main Channel.' 'expect:Carol Dunn' \
        'send:hello Carol\r' 'expect:Carol Dunn: hi Bob, nice to see you' 'send:hug carol\r' \
        'expect:Carol Dunn waves to everyone.' 'send:/talk carol\r' 'expect:Carol Dunn accepts your request' \
        'expect:return to the group chat.' 'send:how are you?\r' 'expect:fine, thanks' \
        'expect:Personal chat has ended.' 'send:/quit\r' 'expect:Leaving the chat' > "$demo/bob.txt" &
    caller1=$!
    "$bin/ptycaller" "$pty2" 'expect:Main Channel.' 'expect:Bob Keller: hello Carol' \
        'send:hi Bob, nice to see you\r' 'expect:Bob Keller hugs you.' 'send:wave\r' \
        'expect:type /RESPOND to accept.' 'send:/respond\r' 'expect:Accept which request' 'send:1\r' \
        'expect:return to the group chat.' 'expect:how are you?' 'send:fine, thanks\r' 'pause:1500' \
        'send:/END\r' 'expect:Personal chat has ended.' 'expect:Bob Keller has left the chat.' \
        'send:/quit\r' 'expect:Leaving the chat' > "$demo/carol.txt"
    wait "$caller1"
    wait "$door1"
    code1=$?
    wait "$door2"
    code2=$?
    echo "--- what Bob's screen showed (node 1)"
    caller_screen "$demo/bob.txt"
    echo "--- what Carol's screen showed (node 2)"
    caller_screen "$demo/carol.txt"
    printf '[exit codes %d and %d]\n' "$code1" "$code2"
    echo "Chat files left in CHAT\\ (the event files and PVT2.DAT are gone with their last user):"
    ls "$home/CHAT" | sed 's/^/  /'
)
