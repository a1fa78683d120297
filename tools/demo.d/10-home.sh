# Sourced by tools/demo, which sets bin, demo, drive, home and the helpers.
section "Sample home"
"$bin/mkhome" "$drive" || exit 1
echo "TVDRIVES=$TVDRIVES"
echo "TVHOME=$TVHOME"
