# A track shown transposed holds its notes at written pitch and still sounds at concert pitch.
# A part in B flat (written a whole tone above sounding): the C4 (60) entered at concert pitch
# shows as D4 (62) once the display is switched on and still sounds 3C; switched off again it
# shows and sounds 60.
new 0
note 0 0 0 3 -6m60
transposed 0 on by=2
print heads 0 0 0
play log to 1
transposed 0 off
print heads 0 0 0
play log to 1
