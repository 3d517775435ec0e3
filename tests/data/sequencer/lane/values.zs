# The controller lane's tools on a new score at 48 pixels a quarter: a freehand stroke in the
# channel-pressure lane writes a value at each visited column whose row changed, a stroke in the
# lane of controller 7 writes one controller item (its row never changes), the erase tool takes
# the pressure values of its range away (flag 2), and a ramp with the line tool writes a value at
# each column whose row changed; the score's items after each step.
new 0
cmd 37002
graphic track 0 zoom 48 top 66 tool draw
click graphic:480:62
graphic lane pressure
drag graphic-lane:100:100 graphic-lane:400:40
print items 0 0
graphic lane controller controller 7
drag graphic-lane:600:64 graphic-lane:700:64
print items 0 0
graphic lane pressure tool erase
drag graphic-lane:90:50 graphic-lane:250:50
print items 0 0
graphic lane pressure tool line
drag graphic-lane:1000:100 graphic-lane:1060:70
print items 0 0
