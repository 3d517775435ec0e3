# Notes to performance notes (35801) over two bars: the three-note chord gives three performance
# notes at its time, one head each; the note tied over the barline gives one performance note
# lasting both (the second note and the tie go); the rests go. Undo gives the bytes back.
new 1
enter note 0 0 0 -6 3
enter note 0 0 0 -4 3 pos=0
enter note 0 0 0 -2 3 pos=0
enter note 0 0 1440 -6 3
enter note 0 1 0 -6 3
select note 0 0 4
cmd 35300
print items 0 0 live
print items 0 1 live
select range 0-0 0-1
save before.zel
cmd 35801
print items 0 0 live
print items 0 1 live
undo
same before.zel
