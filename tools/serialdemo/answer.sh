# Sourced by the serial sections of tools/demo.
# answer <com number> <program> <args...>: runs a door-side program with COM<n> on a new
# pseudo-terminal in the background (its standard output to $demo/answer.out); sets `door` to its
# pid and `pty` to the pseudo-terminal it announces on standard error.
answer() {
    local com=$1
    : > "$demo/answer.err"
    env "TVCOM$com=pty" "$bin/$2" "${@:3}" > "$demo/answer.out" 2> "$demo/answer.err" &
    door=$!
    pty=
    for _ in $(seq 100); do
        pty=$(sed -n "s/^COM$com: waiting for a caller on //p" "$demo/answer.err")
        [ -n "$pty" ] && break
        sleep 0.1
    done
}
