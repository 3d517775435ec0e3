# The piano roll's tools on a new score: at 48 pixels a quarter with snap to a 120-tick grid, the
# draw tool draws a note of 480 ticks at tick 480 (snapped from 490) on pitch 62, a drag by its
# middle third takes it up two keys, a drag by its last third makes it 960 long, the erase tool
# deletes it; the score's items after each step.
new 0
cmd 37002
graphic track 0 zoom 48 top 66 snap on tool draw
click graphic:490:62
graphic notes
drag graphic:720:62 graphic:720:64
graphic notes
drag graphic:900:64 graphic:1440:64
graphic notes
graphic tool erase
click graphic:600:64
graphic notes
print items 0 0
