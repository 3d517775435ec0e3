# Triplet (35704), one figure per bar. Bar 0: a dotted eighth and a sixteenth (the second played
# late in the beat) become a triplet quarter and eighth at 0 and 320 under a 3:2 tuplet; bar 1:
# a sixteenth and a dotted eighth (the second played early) become a triplet eighth and quarter
# at 0 and 160. Bar 2: an eighth and two sixteenths become three triplet eighths at 0, 160 and
# 320. Bar 3: two eighths, the first a chord whose upper head was played a third into the beat:
# that head becomes the middle triplet eighth at 160, between the two notes at 0 and 320. Rests
# fill the rest of each bar; the played sounds stay. Every triplet has its 3:2 tuplet over it,
# which puts its notes in it (the three eighths of bars 2 and 3 are beamed as one triplet), and
# the stems are decided as entry decides them: every head lies below the middle line, so every
# stem points up (the notes came in stemmed down), and each tuplet stands above, on the stems'
# side. Undo gives the bytes back.
new 1
note 0 0 0 4 -6m60d300 dots=1
note 0 0 360 5 -4m64d100
note 0 1 0 5 -6m60d100
note 0 1 120 4 -4m64d300 dots=1
note 0 2 0 4 -6m60d200
note 0 2 240 5 -4m64d100
note 0 2 360 5 -2m67d100
note 0 3 0 4 -6m60d150,-4m64d150t160
note 0 3 240 4 -2m67d200
select range 0-0 0-3
save before.zel
cmd 35704
print items 0 0-3 live
print rhythm 0 0
print rhythm 0 1
print rhythm 0 2
print rhythm 0 3
print timing 0 3
undo
same before.zel
