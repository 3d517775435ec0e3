# A key signature carried through the rebar's repair into the bars after it. Bar 0 holds four
# quarters; bar 1 opens with G major and four F sharps on the top line; bar 2 holds an F natural
# and three quarters. Made 3/4 from bar 0, the rebar pours them on: bar 1 holds bar 0's last
# quarter, then the key signature and two F sharps (a quarter in); bar 2 opens with the other
# two F sharps. Bar 2 starts in G major, as the key signature in bar 1 left it: its first F sharp
# is the key's own and shows no sharp.
new 0
note 0 0 0 3 0m71 down
note 0 0 480 3 0m71 down
note 0 0 960 3 0m71 down
note 0 0 1440 3 0m71 down
keysig 0 1 0 8
note 0 1 0 3 4m78 down
note 0 1 480 3 4m78 down
note 0 1 960 3 4m78 down
note 0 1 1440 3 4m78 down
note 0 2 0 3 4m77 down
note 0 2 480 3 0m71 down
note 0 2 960 3 0m71 down
note 0 2 1440 3 0m71 down
meter 0 3 4
at 0
cmd 34010
print clefkey 0 2 0
print heads 0 2 0
