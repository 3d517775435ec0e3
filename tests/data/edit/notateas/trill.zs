# Trill (35703): nine played notes, D and E alternating, then C sharp and D: the eighth lies
# below the first two, so the last two are the trill's ending. The first seven become one
# quarter-note trill chord on D at 0 (the other heads invisible, each sounding where it was
# played) with a trill mark whose pace is the span over five (96 ticks); the ending's two notes
# follow the trill as grace notes at 480, sounding where they were played. Undo gives the bytes
# back.
new 1
note 0 0 0 6 -1m62d60
note 0 0 60 6 0m64d60
note 0 0 120 6 -1m62d60
note 0 0 180 6 0m64d60
note 0 0 240 6 -1m62d60
note 0 0 300 6 0m64d60
note 0 0 360 6 -1m62d60
note 0 0 420 7 -2m61d30
note 0 0 450 7 -1m62d30
select range 0-0 0-0
save before.zel
cmd 35703
print items 0 0 live
print rhythm 0 0
print timing 0 0
print marks 0 0 0
undo
same before.zel
