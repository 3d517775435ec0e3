# The Up arrow (1532) on a note tied over the bar line moves the note it is tied to as well, in
# the next bar; the Down arrow on the second note moves the first back down with it. Undo gives
# the bytes back.
new 1
enter note 0 0 1440 -6 3
enter note 0 1 0 -6 3
select note 0 0 2
cmd 35300
select note none
select note 0 0 3
save before.zel
cmd 1532
print heads 0 0 3
print heads 0 1 0
select note none
select note 0 1 0
cmd 1533
print heads 0 0 3
print heads 0 1 0
undo
undo
same before.zel
