# Hide Stems (35503) on a beamed eighth takes the beam of its group away; Show Stems (35505)
# does not bring it back. The walk leaves its selection out of the undo state: undoing both
# gives back the score as it was before the note was selected.
new 1
enter note 0 0 0 -2 4
enter note 0 0 240 -1 4
print items 0 0 live
save before.zel
select note 0 0 1
cmd 35503
print items 0 0 live
select note 0 0 1
cmd 35505
print items 0 0 live
undo
undo
same before.zel
