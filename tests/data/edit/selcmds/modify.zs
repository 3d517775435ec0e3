# Modify (35001) with the duration scaled to 50 %: the selected quarter plays 240 ticks. Undo
# gives the bytes back; Cancel changes nothing and leaves no undo entry.
new 1
enter note 0 0 0 -6 3
save before.zel
select note 0 0 0
answer ok 3=1 7=50
cmd 35001
print marks 0 0 0
undo
same before.zel
select note 0 0 0
answer cancel dialog
cmd 35001
state
