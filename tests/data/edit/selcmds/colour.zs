# Set Colour (32873) on the first bar's items: a click on the palette's third cell with the
# default box cleared gives each the colour stored as 3. Undo gives the bytes back; Cancel
# changes nothing and leaves no undo entry.
new 1
enter note 0 0 0 -6 3
save before.zel
select range 0-0 0-0
answer ok 5=0 4=30,6
cmd 32873
print attributes 0 0
undo
same before.zel
select range 0-0 0-0
answer cancel dialog
cmd 32873
state
