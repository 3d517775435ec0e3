# A guitar frame sounds its strings: C major (x32010), the frame's strings from the highest, each
# string's open pitch of the guitar tuning (76 71 67 62 57 52, written an octave above sounding)
# plus its fret, an octave down on an untransposed voice: 40 3C 37 34 30, spread over its strum
# 0..40 (0, 8, 16, 24, 32), 400 long at velocity 100 (64), released at 80 (50). At 960 a frame
# marked not to play and one whose every string is muted play nothing.
new 0
put 0 0 frame 0 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=100:0 byte=101:40 byte=102:100
put 0 0 frame 960 byte=8:2 byte=40:4 byte=41:5 byte=42:4 byte=43:6 byte=44:7 word=98:400 byte=102:100
put 0 0 frame 960 word=98:400 byte=102:100
play log to 1
