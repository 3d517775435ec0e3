# The graphic window's panes under the pointer, on four quarter notes of bar 1: a click in the
# piano roll with the select tool on an empty place (nothing selected), a drag along the time ruler's bar numbers from tick 192 to tick 1344
# at 50 pixels a quarter (the notes at 480 and 960 selected), a click there without a move (the
# selection cleared), a drag above the bar numbers (nothing selected), a pane that is not there.
new 0
note 0 0 0 3 0
note 0 0 480 3 0
note 0 0 960 3 0
note 0 0 1440 3 0
cmd 37002
graphic tool select
click graphic:1:1:40:30
drag graphic:0:1:20:20 graphic:0:1:140:20
click graphic:0:1:60:20
drag graphic:0:1:20:2 graphic:0:1:140:2
click graphic:3:1:1:1
