# A double bar line put at the start of bar 0 and of bar 1 of the edit fixture, each undone: the
# bar's respacing re-placed every track's notes, and the undo places them as they were (before,
# they were left spaced by the bar with the new bar line, 0/341/682 where they stood at
# 0/279/558). Redo and undo again give the same.
open ../mixed.zel
at 0
paint
save before.zel
cmd 2301
undo
paint
same before.zel
redo
undo
paint
same before.zel
at 1
cmd 2301
undo
paint
same before.zel
print items 0 0
