# The script starts with the libraries the program makes at start-up. The chord library's entry
# 0 is the plain major triad (code 0x091: C E G), so a C chord symbol plays with no definition of
# the script's own: from C3 (48) 30 34 37, strummed over 0..30 (0, 10, 20), 400 long at velocity
# 100 (64), released at 80 (50). A new track's drum map takes the drum library's keys in use, 60
# 62 64 65 67 69 71 72, on positions -6 to 0 (72 also on 0), with the library's note head 3 and
# General MIDI names.
new 1
put 0 0 chord 0 word=20:145 byte=28:0 byte=29:30 word=26:400 byte=30:100
play log to 1
print drums 0
