# The drum palette's grace-note tool (2900) on a selected note: the chosen count of grace eighths
# of the note's first head at 70 per cent in front of it, and one beam over them when there are
# more than one. Grace notes take their note's time (480); the k-th from the note sounds 30 x k
# before it: three before the chord at 480 have start offsets -90, -60 and -30 and sound at 390,
# 420 and 450, each 29 ticks, ending a tick before the next sound of its key (the next grace
# note, the chord's head at 480), never cutting it. Undo gives the score back.
new 1
enter note 0 1 480 -2 3
enter note 0 1 480 2 3
save before.zel
graces 3
select note 0 1 1
cmd 2900
print items 0 1 live
print attributes 0 1
print beaming 0 1
print marks 0 1 2
print heads 0 1 2
undo
same before.zel
# One grace note has no beam (it sounds at 480 - 30 = 450: start offset -30, 29 ticks); the walk
# goes on to the next selected note.
graces 1
enter note 0 1 960 -2 3
save two.zel
select note 0 1 1
select note 0 1 3
cmd 2900
print items 0 1 live
print attributes 0 1
undo
same two.zel
# Eight at the bar's start: none written before it (all at 0), each sounding 30 x k before 0.
graces 8
enter note 0 0 0 -2 3
save three.zel
select note 0 0 0
cmd 2900
print rhythm 0 0
print attributes 0 0
undo
same three.zel
