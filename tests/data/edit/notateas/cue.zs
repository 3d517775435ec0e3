# Cue size (35708): the selected notes and rest, and the tie attached to the first note, take the
# small flag (and the cue size). Undo gives the bytes back.
new 1
enter note 0 0 0 -6 3
enter note 0 0 480 -6 3
select range 0-0 0-0
cmd 35300
select range 0-0 0-0
save before.zel
cmd 35708
print items 0 0 live
undo
same before.zel
