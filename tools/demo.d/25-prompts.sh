# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Prompt files"
(
    cd "$home" || exit 1
    run tvdump prompts 'LANG\TORVALE.PRM'
    run tvdump prompts 'LANG\SPANISH\TORVALE.PRM'
    run tvdump prompts 'LANG\TVCHAT.PRM' 32769
)
