# Turn (35705): five played notes in bar 0, the fifth shorter than the first, become one chord
# on the first note's head with an inverted turn mark; in bar 1 the fifth is the longer and the
# mark is not inverted. In bar 2 a note alone is left as it is (nothing is made of one note).
# The played notes keep sounding where they were. Undo gives the bytes back.
new 1
note 0 0 0 4 -1m62d240
note 0 0 240 6 0m64d60
note 0 0 300 6 -1m62d60
note 0 0 360 6 -2m60d60
note 0 0 420 6 -1m62d60
note 0 1 0 6 -1m62d60
note 0 1 60 6 0m64d60
note 0 1 120 6 -1m62d60
note 0 1 180 6 -2m60d60
note 0 1 240 4 -1m62d240
note 0 2 0 3 -1m62d400
select range 0-0 0-2
save before.zel
cmd 35705
print items 0 0-2 live
print timing 0 0
print marks 0 0 0
print marks 0 1 0
undo
same before.zel
