# A pickup bar keeps its length when the score is saved and opened again: its one quarter ends at
# the bar line of its 3/4 bar (time 960), the contents leave 960 ticks of the bar's start, and
# played from there its note sounds first and bar 1's half note a quarter later.
new 1
meter 0 3 4
pickup 0 on
note 0 0 0 3 -2
recalctimes 0 0
note 0 1 0 2 1
note 0 1 960 3 3
recalctimes 0 1
print meter 0-1
save pickup.zel
open pickup.zel
print meter 0-1
save again.zel
open again.zel
print meter 0-1
# Holding the timing (as an import does), timing the pickup bar again and again keeps where its
# note sounds: it moves to the bar's start and back, and its heads' play offset stays 0.
holdtiming on
recalctimes 0 0
recalctimes 0 0
print timing 0 0
holdtiming off
play log from 0 960 to 2
