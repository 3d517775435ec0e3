# What the drum palette's grace notes (2900) sound like: three before the E quarter at 480, after
# a D quarter and before an F half note. They sound at 390, 420 and 450 (30 x k before the E),
# each for 29 ticks, a tick short of the next sound of E, and
# the E itself still sounds its whole 480 ticks, from 480 to 960. A grace note's key goes off
# with the E's velocity as its release (80, 50 in hex). At 96 beats a minute what falls due at
# tick T goes out in millisecond ceil((T + 1) x 625 / 480).
new 1
note 0 0 0 3 -5m62
note 0 0 480 3 -4m64
note 0 0 960 2 -3m65
graces 3
select note 0 0 1
cmd 2900
play log to 1
