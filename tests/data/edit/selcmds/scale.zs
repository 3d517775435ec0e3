# Scale Item (4313): the selected note drawn at 150 %; 100 stores 0. Undo gives the bytes back.
new 1
enter note 0 0 0 -6 3
save before.zel
select note 0 0 0
answer ok 3=150
cmd 4313
print attributes 0 0
undo
same before.zel
select note 0 0 0
answer ok 3=100
cmd 4313
print attributes 0 0
