# Arpeggio (35700): three notes of a rolled chord, played one after the other and held to the
# beat, become one quarter-note chord at 0 with the arpeggio mark (30), each head still sounding
# where it was played. The chord (C4, E4, G4) lies below the middle line: its stem points up
# (the notes came in stemmed down), its heads listed from the lowest. Undo gives the bytes back.
new 1
note 0 0 0 5 -6m60d480
note 0 0 120 5 -4m64d360
note 0 0 240 4 -2m67d240
select range 0-0 0-0
save before.zel
cmd 35700
print items 0 0 live
print rhythm 0 0
print timing 0 0
undo
same before.zel
