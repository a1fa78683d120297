# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "THUMBGEN: GIF thumbnail sheets"
(
    gifs="$home/GIFS"
    mkdir -p "$gifs" && cd "$gifs" || exit 1
    "$bin/mkgif" SUNSET.GIF 320 200 gradient && "$bin/mkgif" NOISE.GIF 640 480 noise &&
    "$bin/mkgif" RINGS.GIF 400 400 rings && "$bin/mkgif" FLAG.GIF 100 50 stripes &&
    "$bin/mkgif" TALL.GIF 60 300 rings || exit 1
    printf 'GIF8' > BROKEN.GIF
    echo "GIF images made with our writer: $(ls | tr '\n' ' ')"
    # The progress count steps back with backspaces: each line is shown as the terminal leaves it.
    thumb() {
        run THUMBGEN "$@" |
            perl -ne 'chomp; my ($l, $p) = ("", 0); for my $c (split //) { if ($c eq "\b") { $p-- if $p > 0 } else { substr($l, $p, 1, $c) if $p < length $l; $l .= $c if $p >= length $l; $p++ } } print "$l\n"'
    }
    thumb '*.GIF' /RES:2 '/OUT:C:\BBS\SHEET'
    "$bin/mkgif" info ../SHEET.GIF
    thumb '*.GIF' /MAX:2 /MULTI '/OUT:C:\BBS\PAIRS'
    for f in ../PAIRS*.GIF; do "$bin/mkgif" info "$f"; done
    # The BBS queue: a header line and 7-line records; line 5 is the done mark, line 7 the image.
    cd "$home" || exit 1
    {
        printf 'FILEINFO\r\n'
        for f in SUNSET RINGS README FLAG; do
            ext=GIF; [ $f = README ] && ext=TXT
            mark=N; [ $f = FLAG ] && mark=Y
            printf 'SYSOP\r\n1\r\n\r\n%s.%s\r\n%s\r\n0\r\nC:\\BBS\\GIFS\\%s.%s\r\n' $f $ext $mark $f $ext
        done
    } > FILEINFO.DAT
    show "$home/FILEINFO.DAT"
    thumb /TORVALE
    show "$home/FILEINFO.DAT"
    "$bin/mkgif" info THUMB.GIF
)
