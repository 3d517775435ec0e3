# Tablature (35802) on the bass-clef track, the last: the question is answered Yes and the dialog
# OK; a new four-string tablature track below it takes the notes as fret numbers on the strings
# tuned 55 50 45 40 (E2 open on the lowest string, G2 at fret 3, A2 open on the next), its rests
# hidden. The note below the lowest string is named by the alert (OK skips it). Converting again
# replaces the notes; undo gives the bytes back.
new 1
enter note 1 0 0 -6 3
enter note 1 0 480 -4 3
enter note 1 0 480 -3 3 pos=279
enter note 1 0 960 -20 3
save before.zel
select range 1-1 0-0
answer yes
answer ok dialog
answer ok
cmd 35802
print score
print items 2 0 live
print heads 2 0 0
print heads 2 0 1
select range 1-1 0-0
answer ok dialog
answer ok
cmd 35802
print items 2 0 live
undo
undo
print score
same before.zel
