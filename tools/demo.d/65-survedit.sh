# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Questionnaire"
(
    cd "$home" || exit 1
    printf -- '--- %s (the first questions)\n' "${home#$demo/}/QUES/QUES1.DAT"
    tr -d '\r' < QUES/QUES1.DAT | head -22
    run tvdump ques QUES/QUES1.DAT
)
