# Tablature (35802) with 连音线 ticked: a glissando, a slur and a tie across the bar line go
# along with the notes into the new six-string tablature track, the glissando and the tie on
# the strings their heads took (C4 on the A string, F4 on D, A4 on G, C5 on B). With only the
# first bar converted, the tie into the second bar is left out and its note loses its tie
# flag. Each is undone to the same bytes.
new 1
enter note 0 0 0 -6 3
enter note 0 0 480 -3 3
enter note 0 0 960 -1 3
enter note 0 0 1440 1 3
enter note 0 1 0 1 3
select note 0 0 0
select note 0 0 2
cmd 35304
select note none
select note 0 0 3
select note 0 0 6
cmd 35301
select note none
select note 0 0 9
cmd 35300
select note none
print items 0 0-1 live
save before.zel
select range 0-0 0-1
answer yes
answer ok 33=1
cmd 35802
print items 1 0-1 live
undo
same before.zel
select range 0-0 0-0
answer yes
answer ok 33=1
cmd 35802
print items 1 0 live
undo
same before.zel
