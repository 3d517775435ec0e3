# Notate (35800): four performance notes played a little off the beat in bar 0 of a new score,
# selected whole, become four quarter notes at 0, 480, 960 and 1440 with the played pitches,
# each head still sounding where it was played; no performance note is left. The heads' staff
# positions are written again from their pitches (C4, E4, G4, C5: -6, -4, -2, 1), and the stems
# follow where they stand: up below the middle line, down for the C above it. Undo gives the
# bytes back.
new 1
note 0 0 10 3 0m60d455 perf
note 0 0 470 3 2m64d490 perf
note 0 0 975 3 4m67d450 perf
note 0 0 1430 3 7m72d500 perf
select all
save before.zel
cmd 35800
print rhythm 0 0
print items 0 0 live
print timing 0 0
undo
same before.zel
