# A half note on beat 3 of a bar changed to 3/4 is cut at the new bar line: a quarter tied on
# to a quarter at the start of bar 1, where bar 1's old quarter follows it.
new 0
enter note 0 0 0 0 3
enter note 0 0 480 0 3
enter note 0 0 960 4 2
enter note 0 1 0 4 3
meter 0 3 4
save half.zel
at 0
cmd 34010
print rhythm 0 0
print rhythm 0 1
print items 0 0 live
print items 0 1 live
undo
same half.zel
