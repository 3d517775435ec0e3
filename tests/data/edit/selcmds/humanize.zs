# Humanize (35002) with the tempo box alone on, its range 10, over the whole score: every draw of
# the random source is 5, so the tempo mark of bar 1 moves by 5 mod 10 = 5 units, down (the
# second draw is odd): 9600 becomes 9595, 95.95 beats a minute. Bar 5 has no mark of its own: it
# now plays at 9595 too. Its tempo in force reads 9595, and played from its start the tempo sent
# is 9595, its quarter note D sounding from 0 to 480 ticks (each 1 ms step adds 9,595 of the
# 12,500 units a tick takes: what falls due at tick T goes out in millisecond
# ceil((T + 1) x 12500 / 9595), the end of the bar at tick 1921 in ceil(1921 x 12500 / 9595)).
# Undo gives the bytes before, redo the bytes the first run gave.
new 1
note 0 4 0 3 -5m62
save before.zel
select all
random 5
answer ok 3=0 4=0 5=0 6=1 10=10
cmd 35002
save after.zel
print bar 4
play log from 4 0 to 5
undo
same before.zel
redo
same after.zel
