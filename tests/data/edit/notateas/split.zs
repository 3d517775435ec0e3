# Two notes (35707): in bar 0 a half note splits into two tied quarters, the second sounding the
# rest of the played length, a dotted quarter on the beat into a quarter tied to an eighth, and
# an eighth into two sixteenths. In bar 1 a double-dotted quarter stays; a dotted eighth off the
# eighth grid (at 840) splits into a sixteenth tied to an eighth and a dotted quarter off the
# quarter grid (at 1200) into an eighth tied to a quarter (the dot first). The new notes stem as
# entry stems them: up below the middle line, down for the C5 quarter above it. Undo gives the
# bytes back.
new 1
note 0 0 0 2 -6m60d900
note 0 0 960 3 -4m64d700 dots=1
note 0 0 1680 4 -2m67d200
note 0 1 0 3 -6m60d800 dots=2
note 0 1 840 4 -2m67d300 dots=1
note 0 1 1200 3 1m72d700 dots=1
select range 0-0 0-1
save before.zel
cmd 35707
print items 0 0-1 live
print rhythm 0 0
print rhythm 0 1
undo
same before.zel
