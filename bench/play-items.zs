# The score bench_midi_jitter plays to measure items that act over spans and chord frames: a
# braced pair of 16 bars, every bar of both staves holding eight eighth notes, a sustain pedal
# line over the bar, a graphic sending expression (controller 11) from 100 down to 40 over its
# first half, and on the upper staff two C major guitar frames.
#
#   build/zelscript bench/play-items.zs          (writes /tmp/play-items.zel)
#   build/bench_midi_jitter --seconds 20 --score /tmp/play-items.zel
new 1
note 0 0 0 4 -6m60
note 0 0 240 4 -5m62
note 0 0 480 4 -4m64
note 0 0 720 4 -3m65
note 0 0 960 4 -2m67
note 0 0 1200 4 -1m69
note 0 0 1440 4 0m71
note 0 0 1680 4 1m72
put 0 0 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 0 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 0 0 4 -1m48
note 1 0 240 4 0m50
note 1 0 480 4 1m52
note 1 0 720 4 2m53
note 1 0 960 4 3m55
note 1 0 1200 4 4m57
note 1 0 1440 4 5m59
note 1 0 1680 4 6m60
put 1 0 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 0 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 0 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 0 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 1 0 4 -6m60
note 0 1 240 4 -5m62
note 0 1 480 4 -4m64
note 0 1 720 4 -3m65
note 0 1 960 4 -2m67
note 0 1 1200 4 -1m69
note 0 1 1440 4 0m71
note 0 1 1680 4 1m72
put 0 1 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 1 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 1 0 4 -1m48
note 1 1 240 4 0m50
note 1 1 480 4 1m52
note 1 1 720 4 2m53
note 1 1 960 4 3m55
note 1 1 1200 4 4m57
note 1 1 1440 4 5m59
note 1 1 1680 4 6m60
put 1 1 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 1 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 1 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 1 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 2 0 4 -6m60
note 0 2 240 4 -5m62
note 0 2 480 4 -4m64
note 0 2 720 4 -3m65
note 0 2 960 4 -2m67
note 0 2 1200 4 -1m69
note 0 2 1440 4 0m71
note 0 2 1680 4 1m72
put 0 2 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 2 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 2 0 4 -1m48
note 1 2 240 4 0m50
note 1 2 480 4 1m52
note 1 2 720 4 2m53
note 1 2 960 4 3m55
note 1 2 1200 4 4m57
note 1 2 1440 4 5m59
note 1 2 1680 4 6m60
put 1 2 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 2 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 2 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 2 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 3 0 4 -6m60
note 0 3 240 4 -5m62
note 0 3 480 4 -4m64
note 0 3 720 4 -3m65
note 0 3 960 4 -2m67
note 0 3 1200 4 -1m69
note 0 3 1440 4 0m71
note 0 3 1680 4 1m72
put 0 3 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 3 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 3 0 4 -1m48
note 1 3 240 4 0m50
note 1 3 480 4 1m52
note 1 3 720 4 2m53
note 1 3 960 4 3m55
note 1 3 1200 4 4m57
note 1 3 1440 4 5m59
note 1 3 1680 4 6m60
put 1 3 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 3 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 3 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 3 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 4 0 4 -6m60
note 0 4 240 4 -5m62
note 0 4 480 4 -4m64
note 0 4 720 4 -3m65
note 0 4 960 4 -2m67
note 0 4 1200 4 -1m69
note 0 4 1440 4 0m71
note 0 4 1680 4 1m72
put 0 4 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 4 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 4 0 4 -1m48
note 1 4 240 4 0m50
note 1 4 480 4 1m52
note 1 4 720 4 2m53
note 1 4 960 4 3m55
note 1 4 1200 4 4m57
note 1 4 1440 4 5m59
note 1 4 1680 4 6m60
put 1 4 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 4 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 4 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 4 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 5 0 4 -6m60
note 0 5 240 4 -5m62
note 0 5 480 4 -4m64
note 0 5 720 4 -3m65
note 0 5 960 4 -2m67
note 0 5 1200 4 -1m69
note 0 5 1440 4 0m71
note 0 5 1680 4 1m72
put 0 5 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 5 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 5 0 4 -1m48
note 1 5 240 4 0m50
note 1 5 480 4 1m52
note 1 5 720 4 2m53
note 1 5 960 4 3m55
note 1 5 1200 4 4m57
note 1 5 1440 4 5m59
note 1 5 1680 4 6m60
put 1 5 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 5 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 5 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 5 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 6 0 4 -6m60
note 0 6 240 4 -5m62
note 0 6 480 4 -4m64
note 0 6 720 4 -3m65
note 0 6 960 4 -2m67
note 0 6 1200 4 -1m69
note 0 6 1440 4 0m71
note 0 6 1680 4 1m72
put 0 6 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 6 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 6 0 4 -1m48
note 1 6 240 4 0m50
note 1 6 480 4 1m52
note 1 6 720 4 2m53
note 1 6 960 4 3m55
note 1 6 1200 4 4m57
note 1 6 1440 4 5m59
note 1 6 1680 4 6m60
put 1 6 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 6 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 6 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 6 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 7 0 4 -6m60
note 0 7 240 4 -5m62
note 0 7 480 4 -4m64
note 0 7 720 4 -3m65
note 0 7 960 4 -2m67
note 0 7 1200 4 -1m69
note 0 7 1440 4 0m71
note 0 7 1680 4 1m72
put 0 7 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 7 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 7 0 4 -1m48
note 1 7 240 4 0m50
note 1 7 480 4 1m52
note 1 7 720 4 2m53
note 1 7 960 4 3m55
note 1 7 1200 4 4m57
note 1 7 1440 4 5m59
note 1 7 1680 4 6m60
put 1 7 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 7 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 7 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 7 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 8 0 4 -6m60
note 0 8 240 4 -5m62
note 0 8 480 4 -4m64
note 0 8 720 4 -3m65
note 0 8 960 4 -2m67
note 0 8 1200 4 -1m69
note 0 8 1440 4 0m71
note 0 8 1680 4 1m72
put 0 8 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 8 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 8 0 4 -1m48
note 1 8 240 4 0m50
note 1 8 480 4 1m52
note 1 8 720 4 2m53
note 1 8 960 4 3m55
note 1 8 1200 4 4m57
note 1 8 1440 4 5m59
note 1 8 1680 4 6m60
put 1 8 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 8 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 8 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 8 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 9 0 4 -6m60
note 0 9 240 4 -5m62
note 0 9 480 4 -4m64
note 0 9 720 4 -3m65
note 0 9 960 4 -2m67
note 0 9 1200 4 -1m69
note 0 9 1440 4 0m71
note 0 9 1680 4 1m72
put 0 9 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 9 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 9 0 4 -1m48
note 1 9 240 4 0m50
note 1 9 480 4 1m52
note 1 9 720 4 2m53
note 1 9 960 4 3m55
note 1 9 1200 4 4m57
note 1 9 1440 4 5m59
note 1 9 1680 4 6m60
put 1 9 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 9 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 9 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 9 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 10 0 4 -6m60
note 0 10 240 4 -5m62
note 0 10 480 4 -4m64
note 0 10 720 4 -3m65
note 0 10 960 4 -2m67
note 0 10 1200 4 -1m69
note 0 10 1440 4 0m71
note 0 10 1680 4 1m72
put 0 10 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 10 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 10 0 4 -1m48
note 1 10 240 4 0m50
note 1 10 480 4 1m52
note 1 10 720 4 2m53
note 1 10 960 4 3m55
note 1 10 1200 4 4m57
note 1 10 1440 4 5m59
note 1 10 1680 4 6m60
put 1 10 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 10 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 10 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 10 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 11 0 4 -6m60
note 0 11 240 4 -5m62
note 0 11 480 4 -4m64
note 0 11 720 4 -3m65
note 0 11 960 4 -2m67
note 0 11 1200 4 -1m69
note 0 11 1440 4 0m71
note 0 11 1680 4 1m72
put 0 11 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 11 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 11 0 4 -1m48
note 1 11 240 4 0m50
note 1 11 480 4 1m52
note 1 11 720 4 2m53
note 1 11 960 4 3m55
note 1 11 1200 4 4m57
note 1 11 1440 4 5m59
note 1 11 1680 4 6m60
put 1 11 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 11 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 11 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 11 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 12 0 4 -6m60
note 0 12 240 4 -5m62
note 0 12 480 4 -4m64
note 0 12 720 4 -3m65
note 0 12 960 4 -2m67
note 0 12 1200 4 -1m69
note 0 12 1440 4 0m71
note 0 12 1680 4 1m72
put 0 12 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 12 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 12 0 4 -1m48
note 1 12 240 4 0m50
note 1 12 480 4 1m52
note 1 12 720 4 2m53
note 1 12 960 4 3m55
note 1 12 1200 4 4m57
note 1 12 1440 4 5m59
note 1 12 1680 4 6m60
put 1 12 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 12 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 12 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 12 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 13 0 4 -6m60
note 0 13 240 4 -5m62
note 0 13 480 4 -4m64
note 0 13 720 4 -3m65
note 0 13 960 4 -2m67
note 0 13 1200 4 -1m69
note 0 13 1440 4 0m71
note 0 13 1680 4 1m72
put 0 13 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 13 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 13 0 4 -1m48
note 1 13 240 4 0m50
note 1 13 480 4 1m52
note 1 13 720 4 2m53
note 1 13 960 4 3m55
note 1 13 1200 4 4m57
note 1 13 1440 4 5m59
note 1 13 1680 4 6m60
put 1 13 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 13 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 13 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 13 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 14 0 4 -6m60
note 0 14 240 4 -5m62
note 0 14 480 4 -4m64
note 0 14 720 4 -3m65
note 0 14 960 4 -2m67
note 0 14 1200 4 -1m69
note 0 14 1440 4 0m71
note 0 14 1680 4 1m72
put 0 14 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 14 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 14 0 4 -1m48
note 1 14 240 4 0m50
note 1 14 480 4 1m52
note 1 14 720 4 2m53
note 1 14 960 4 3m55
note 1 14 1200 4 4m57
note 1 14 1440 4 5m59
note 1 14 1680 4 6m60
put 1 14 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 14 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 14 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 14 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
note 0 15 0 4 -6m60
note 0 15 240 4 -5m62
note 0 15 480 4 -4m64
note 0 15 720 4 -3m65
note 0 15 960 4 -2m67
note 0 15 1200 4 -1m69
note 0 15 1440 4 0m71
note 0 15 1680 4 1m72
put 0 15 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 0 15 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
note 1 15 0 4 -1m48
note 1 15 240 4 0m50
note 1 15 480 4 1m52
note 1 15 720 4 2m53
note 1 15 960 4 3m55
note 1 15 1200 4 4m57
note 1 15 1440 4 5m59
note 1 15 1680 4 6m60
put 1 15 pedal 0 end=0:1000 byte=48:65 byte=50:127
put 1 15 graphic 0 shape=4 endbars=0 endpos=512 byte=40:1 byte=44:12 byte=45:12 byte=46:100 byte=47:40
put 0 15 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
put 0 15 frame 960 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=101:40 byte=102:100
save /tmp/play-items.zel
