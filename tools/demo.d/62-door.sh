# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Door session: a caller on a pseudo-terminal"
# doorrun opens COM1 on a pseudo-terminal (TVCOM1=pty); doorcall is the caller's terminal on it: it
# answers the ANSI query, presses Enter at the prompt and prints what the caller's screen showed.
run doorcall "$bin/doorrun" WELCOME
