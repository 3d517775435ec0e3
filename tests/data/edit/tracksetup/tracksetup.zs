# The track setup as the script answers it: a written transposition of 2 on track 0 is one undo
# step undone to the saved bytes; a cancelled dialog changes no byte and adds no undo step; a new
# scale reaches the track's staff.
new 0
at 0
save before.zel
answer ok 22=2
cmd 33009
state
undo
same before.zel
answer cancel 22=5
cmd 33009
state
same before.zel
answer ok 34=80
cmd 33009
print staff 1 0
undo
same before.zel
