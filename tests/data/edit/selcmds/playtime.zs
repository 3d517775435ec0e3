# Playback Time (32878): the first use with every box off mutes the selected items. With the
# offset, length, roll and velocity ticked, the note's head starts 20 clocks early, the chord
# symbol likewise, sounds 1 clock (0 quarters, 0 clocks), rolls from -10 to 30 at velocity 100
# and plays. With one item selected the dialog opens on its values. Undo gives the bytes back.
new 1
enter note 0 0 0 -6 3
put 0 0 chord 480
save before.zel
select range 0-0 0-0
answer ok dialog
cmd 32878
print attributes 0 0
undo
same before.zel
select range 0-0 0-0
answer ok 3=1 4=-20 5=1 6=1 7=0 8=0 9=1 10=-10 11=30 12=1 13=100
cmd 32878
print attributes 0 0
undo
same before.zel
select note 0 0 0
answer ok 4=-3
cmd 32878
print attributes 0 0
