# Trill marks (codes 0 and 1) play when their rate (high nibble of the mark's byte 49) is set:
# strokes of the mark's note length (byte 48), alternating between the note and the note above
# (byte 53: 1 a semitone, 2 a whole tone, 0 the staff step above in the clef and key), each 4
# ticks short of the next but the last, which takes the rest of the note.
new 0
# A half note C4 under a semitone trill of 120-tick notes: 3C 3D 3C 3D 3C 3D 3C, 116 ticks
# each, then 3D for the last 120.
note 0 0 0 2 -6m60
mark 0 0 0 0
poke 0 0 0 b88=120 b89=32 b93=1
# A quarter D4 under a trill on the staff step above (E4, 40), starting on that note (byte 51):
# 40 3E 40, then 3E for the last 120.
note 0 0 960 3 -5m62
mark 0 0 1 0
poke 0 0 1 b88=120 b89=32 b91=1 b93=0
# A quarter F4 under an accelerating whole-tone trill (acceleration 2: a step of 4): the first
# stroke is longer by 120 / 4 = 30 ticks and each next one by 4 less: 41 at 1440 for 146, 43 at
# 1590 for 142, 41 at 1736 for 138, and 43 for the 42 ticks left.
note 0 0 1440 3 -3m65
mark 0 0 2 0
poke 0 0 2 b88=120 b89=34 b93=2
# Bar 1: a trill whose rate is 0 plays the plain note.
note 0 1 0 3 -6m60
mark 0 1 0 0
poke 0 1 0 b88=120 b89=0 b93=1
play log to 2
