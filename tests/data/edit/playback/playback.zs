# How marks and items sound, as the script answers their dialogs: each OK reaches the score as
# one undo step undone to the saved bytes; a cancelled dialog changes no byte and adds no undo
# step. A forte joins track 0's bar 1 and a crescendo track 1's bar 1 of the mixed score.
open ../mixed.zel
dynamic 0 1 0 6
hairpin 1 1 0 0 900
at 0
save before.zel
# The forte's Edit: velocity 90 played as a controller.
answer ok 8=90 5=1
hit 1 0 0
cmd 4103
print items 0 1
state
undo
same before.zel
# A velocity out of range keeps the dialog open; its Cancel then changes nothing.
answer ok 8=128
hit 1 0 0
cmd 4103
same before.zel
# A cancelled crescendo edit.
answer cancel 11=5
hit 1 1 0
cmd 4115
same before.zel
state
# The crescendo's curve typed from its start: 10 at the start, 100 in the middle.
answer ok 11=10 14=100
hit 1 1 0
cmd 4115
print items 1 1
state
undo
same before.zel
# Score > Articulations on track 0: the marcato held for half a second.
print marktable 0 0
answer ok 14=1 15=5
cmd 33014
print marktable 0 0
state
undo
same before.zel
print marktable 0 0
# The forte's Edit from the page's pop-up: its properties entry opens the same dialog, and OK is
# one undo step (the right click also selected the forte, which the selection's clearing takes
# away again).
window mode 0 zoom 100
save window.zel
answer ok 8=70
rclick 0:1:t0:-8 32918
print items 0 1
state
undo
select note none
same window.zel
