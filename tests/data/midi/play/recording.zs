# While recording, a track that records in replace mode is silent inside the punch range (bar 1
# tick 480 to bar 2 tick 480): its notes and MIDI data (the record filter, off, takes every
# kind) and its other items there, here a sustain pedal; the same track plays before and after
# the range, and the other staff of the pair plays throughout.
new 1
note 0 0 0 3 -6m60
note 0 1 0 3 -5m62
note 0 1 480 3 -4m64
put 0 1 controller 960 byte=12:7 byte=13:100
put 0 1 pedal 960 end=0:1000 byte=48:65 byte=50:127
note 0 2 480 3 -3m65
note 1 1 480 3 -6m48
play log state 2 punch 1 480 2 480 replace 0 to 3
# Recording without replace mode plays everything.
play log state 2 punch 1 480 2 480 to 3
