# Swing eighths (35702): a swung pair written as a triplet quarter at 0 and a triplet eighth at
# 320 becomes two plain eighths at 0 and 240, the second sounding 80 ticks late (where it was
# played). The second beat's triplet quarter rest and triplet eighth, and the third beat's
# triplet eighth, rest and eighth (the rest in the middle goes), are straightened too; the
# fourth beat's two rests stay. Every head lies below the middle line: the lone eighth G4 at 720
# stems up as the beamed ones do. Undo gives the bytes back.
new 1
note 0 0 0 3 -6m60d300
note 0 0 320 4 -4m64d150
rest 0 0 480 3 0
note 0 0 800 4 -2m67d150
note 0 0 960 4 -6m60d150
rest 0 0 1120 4 0
note 0 0 1280 4 -4m64d150
rest 0 0 1440 3 0
rest 0 0 1760 4 0
tuplet 0 0 0-8 3 2
print rhythm 0 0
select range 0-0 0-0
save before.zel
cmd 35702
print items 0 0 live
print rhythm 0 0
print timing 0 0
undo
same before.zel
