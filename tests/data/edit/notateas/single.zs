# Single note (35706): a quarter tied to an eighth on the first beat becomes a dotted quarter,
# two quarters tied on the third beat become a half note sounding through both. Undo gives the
# bytes back.
new 1
enter note 0 0 0 -6 3
enter note 0 0 480 -6 4
enter note 0 0 960 -4 3
enter note 0 0 1440 -4 3
select range 0-0 0-0
cmd 35300
print items 0 0 live
select range 0-0 0-0
save before.zel
cmd 35706
print items 0 0 live
print rhythm 0 0
undo
same before.zel
