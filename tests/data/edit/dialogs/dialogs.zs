# The score's property dialogs as the script answers them: each OK reaches the score as one
# undo step undone to the saved bytes; a cancelled dialog changes no byte and adds no undo step.
# The score has a tempo mark of 96 at bar 0's start and one of 90 at bar 1's.
open ../mixed.zel
at 0
save before.zel
# F major (the key chooser's position 6) over the score.
answer ok 14=6
cmd 34005
print clefkey 0 0 0
undo
same before.zel
# 72 at the first bar's start: the mark there is edited, the bars up to the next mark follow.
answer ok 7=72
cmd 34007
print bar 0
print bar 1
undo
same before.zel
# 60 over bars 3 and 4 (from 1): a mark at bar 2's start, the tempo of 90 back at bar 4's.
answer ok 7=60 3=3 4=4
cmd 34007
print bar 2
print bar 3
print bar 4
print bar 5
undo
same before.zel
# 96 at the insertion point in bar 5, a quarter into it.
at 5 time=480
answer ok 7=96
cmd 34007
print bar 5
print bar 6
undo
same before.zel
# A cancelled time signature.
state
answer cancel 6=5
cmd 34006
same before.zel
state
# The time code above every bar from 1:02:03 at 25 frames.
answer ok 4=1 9=1 12=1 13=2 14=3 15=0
cmd 33018
save timecode.zel
undo
same before.zel
redo
same timecode.zel
