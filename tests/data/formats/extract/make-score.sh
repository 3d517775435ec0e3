#!/bin/sh
# Makes parts.zel, the score the extraction cases split: a violin, a braced piano pair and a
# second violin of the same name, shown at concert pitch. The first violin plays voices 1 and 2 in
# bar 0 and voice 1 in bar 5, the second violin voices 1 and 7 in bar 0;
# the other bars are empty, and bars 10-12 hold a multi-bar rest.
# Run from the worktree root: tests/data/formats/extract/make-score.sh
set -e
here=tests/data/formats/extract
FONTCONFIG_FILE="$(pwd)/build/test-fonts.conf" QT_QPA_PLATFORM=offscreen build/zelscript - <<SCRIPT
new 2
inserttrack 3 0
label 0 Violin
label 1 Piano
label 2 Piano/LH
label 3 Violin
note 0 0 0 3 2 up
note 0 0 0 3 -4 voice=1 down
note 0 5 0 3 0
note 1 5 0 3 0
note 3 0 0 3 0
note 3 0 0 3 -6 voice=6 down
tempo 0 0 96
multirest 0 10 3
save $here/parts.zel
SCRIPT
