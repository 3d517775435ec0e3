# The typed triplet (1106) over three selected eighths, D, E and F, of a bar of four eighths and a
# half note (D played 216 ticks, E 240, F 120, as the heads say). The three take two eighths'
# time: they start at 0, 160 and 320 and each sounds two thirds of what it sounded, D 144, E 160
# and F 80 ticks, so none sounds over the next. The G after them moves up to 480 and the half
# note A to 720; the voice now ends at 1680, and an eighth rest fills the bar's last 240 ticks
# (nothing plays there). At 96 beats a minute the clock's 1 ms steps add 9,600 of the 12,500
# units a tick takes: what falls due at tick T goes out in millisecond ceil((T + 1) x 625 / 480).
# Undo gives the bytes back.
new 1
note 0 0 0 4 -5m62d216
note 0 0 240 4 -4m64
note 0 0 480 4 -3m65d120
note 0 0 720 4 -2m67
note 0 0 960 2 -1m69
select note 0 0 0
select note 0 0 1
select note 0 0 2
save before.zel
cmd 1106
play log to 1
undo
same before.zel
