# Four quarters in bar 0; in bar 1 a clef and a quarter in each of two voices at its start. The
# meter made 3/4 from bar 0: bar 0's last quarter opens bar 1, and the clef and both voices of the
# old bar 1 follow it a quarter later, voice 1 rested before its note, not moved to the bar's
# start. The bar's columns are still those of its old contents, where the clef came first: the
# rest goes before the note all the same.
new 0
note 0 0 0 3 0 voice=0 up
note 0 0 480 3 0 voice=0 up
note 0 0 960 3 0 voice=0 up
note 0 0 1440 3 0 voice=0 up
note 0 1 0 3 4 voice=0 up
note 0 1 0 3 -4 voice=1 down
clefchange 0 1 0 2
meter 0 3 4
at 0
cmd 34010
print rhythm 0 1
