# Measure > Rebar (34010) after bar 0 of a new 4/4 score, holding four quarters, is set to 3/4:
# three quarters stay, the fourth opens bar 1, which quarter rests at 480 and 960 fill to its
# meter, and the excess running on to the score's end appends one bar. Undo gives the bytes back; a second rebar, on bars that now match their
# meters, changes nothing and leaves no undo entry.
new 0
enter note 0 0 0 0 3
enter note 0 0 480 1 3
enter note 0 0 960 2 3
enter note 0 0 1440 3 3
meter 0 3 4
save meter.zel
state
at 0
cmd 34010
state
print items 0 0 live
print items 0 1 live
print meter 0-1
undo
same meter.zel
redo
save rebarred.zel
at 0
cmd 34010
state
same rebarred.zel
