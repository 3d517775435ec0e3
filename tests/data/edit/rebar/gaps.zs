# Voice 0 ends early in bar 1: two quarters, then nothing while voice 1 plays on to the bar's
# end. The meter made 3/4 from bar 0 and rebarred on one time line: the new bar 1 holds bar 0's
# last quarter and bar 1's two, voice 1 rested for the quarter before its first note; the new
# bar 2 holds voice 1's last two quarters of the old bar 1 and the old bar 2's quarter, and voice
# 0 is rested for the half where it had nothing before its quarter at 960.
new 0
note 0 0 0 3 0 voice=0 up
note 0 0 480 3 0 voice=0 up
note 0 0 960 3 0 voice=0 up
note 0 0 1440 3 0 voice=0 up
note 0 1 0 3 4 voice=0 up
note 0 1 480 3 4 voice=0 up
note 0 1 0 3 -4 voice=1 down
note 0 1 480 3 -4 voice=1 down
note 0 1 960 3 -4 voice=1 down
note 0 1 1440 3 -4 voice=1 down
note 0 2 0 3 2 voice=0 up
note 0 2 0 3 -2 voice=1 down
meter 0 3 4
at 0
cmd 34010
print rhythm 0 1
print rhythm 0 2
