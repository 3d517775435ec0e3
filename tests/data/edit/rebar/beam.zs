# Two quarters and four eighths beamed as one group over beats 3-4: at 3/4 the beam would cross
# the new bar line. It stops there, bar 0 is beamed again by its meter (the two eighths of beat
# 3), and the two eighths that open bar 1 go unbeamed, quarter rests at 480 and 960 after them.
new 0
enter note 0 0 0 0 3
enter note 0 0 480 0 3
enter note 0 0 960 0 4
enter note 0 0 1200 1 4
enter note 0 0 1440 2 4
enter note 0 0 1680 3 4
print beaming 0 0
meter 0 3 4
save beam.zel
at 0
cmd 34010
print beaming 0 0
print beaming 0 1
print items 0 0 live
print items 0 1 live
undo
same beam.zel
