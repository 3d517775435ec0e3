# Score > Page Size and Score > Recalculate Layout respace the notes of every bar of a saved
# score whose layout is its own: each undone gives the file's bytes back.
open ../mixed.zel
save start.zel
at 0
answer ok 4=7.00 12=1
cmd 33003
undo
same start.zel
cmd 33011
undo
same start.zel
