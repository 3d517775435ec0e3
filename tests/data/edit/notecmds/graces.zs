# The drum palette's grace-note tool (2900) on a selected note: the chosen count of grace eighths
# of the note's first head at 70 per cent in front of it, playing 30 ticks apart for 60 ticks up
# to the note, and one beam over them when there are more than one. Undo gives the score back.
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
# One grace note has no beam; the walk goes on to the next selected note.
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
# Eight at the bar's start: none before it.
graces 8
enter note 0 0 0 -2 3
save three.zel
select note 0 0 0
cmd 2900
print rhythm 0 0
print attributes 0 0
undo
same three.zel
