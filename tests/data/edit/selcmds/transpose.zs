# Transpose (35000) through its dialog by a major third up (chromatic, up, the sixth interval),
# then 4912 an octave up without a dialog; the note stays selected after each, and undoing both
# gives the bytes back. After 4913 the dialog opens on a diatonic octave down: OK at once moves
# the note down an octave. Cancel changes nothing and leaves no undo entry.
new 1
enter note 0 0 0 -6 3
select note 0 0 0
save before.zel
answer ok 4=1 5=1 7=5
cmd 35000
print heads 0 0 0
cmd 4912
print heads 0 0 0
undo
undo
same before.zel
cmd 4913
print heads 0 0 0
answer ok dialog
cmd 35000
print heads 0 0 0
state
answer cancel dialog
cmd 35000
state
