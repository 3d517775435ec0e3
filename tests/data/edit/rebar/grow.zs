# Thirty-two thirty-second notes in bar 0 of a new score, its 32 bars then set to 1/32: the
# rebar pours them one to a bar, and the excess running on past the score's end appends 31
# bars, the bar arrays growing to twice their size on the way. Undo gives the bytes back.
new 0
enter note 0 0 0 0 6
enter note 0 0 60 0 6
enter note 0 0 120 0 6
enter note 0 0 180 0 6
enter note 0 0 240 0 6
enter note 0 0 300 0 6
enter note 0 0 360 0 6
enter note 0 0 420 0 6
enter note 0 0 480 0 6
enter note 0 0 540 0 6
enter note 0 0 600 0 6
enter note 0 0 660 0 6
enter note 0 0 720 0 6
enter note 0 0 780 0 6
enter note 0 0 840 0 6
enter note 0 0 900 0 6
enter note 0 0 960 0 6
enter note 0 0 1020 0 6
enter note 0 0 1080 0 6
enter note 0 0 1140 0 6
enter note 0 0 1200 0 6
enter note 0 0 1260 0 6
enter note 0 0 1320 0 6
enter note 0 0 1380 0 6
enter note 0 0 1440 0 6
enter note 0 0 1500 0 6
enter note 0 0 1560 0 6
enter note 0 0 1620 0 6
enter note 0 0 1680 0 6
enter note 0 0 1740 0 6
enter note 0 0 1800 0 6
enter note 0 0 1860 0 6
meter 0 1 32
save grow.zel
state
at 0
cmd 34010
state
print items 0 0 live
print items 0 1 live
print items 0 31 live
print items 0 62 live
print meter 61-62
undo
same grow.zel
