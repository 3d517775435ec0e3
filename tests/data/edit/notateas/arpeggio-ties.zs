# Arpeggio (35700) over ties: the rolled chord's low C is tied from the quarter before the bar
# line and its top G is tied on to the next bar. The chord keeps both: the tie from bar 0 now
# ends on the chord's C, at the column the arpeggio's room moves the chord to (10), the tie to
# bar 2 leaves the chord's G. Undo gives the bytes back (bar 0's tie too, outside the
# selection). The chord below the middle line stems up.
new 1
note 0 0 1440 3 -6m60d480
note 0 1 0 5 -6m60d480
note 0 1 120 5 -4m64d360
note 0 1 240 4 -2m67d240
note 0 2 0 3 -2m67d480
select range 0-0 0-2
cmd 35300
select note none
print items 0 0-2 live
select range 0-0 1-1
save before.zel
cmd 35700
print items 0 0-2 live
undo
same before.zel
